/*
 * Binds a label, an edit and a read-only grid to data sets. The label and edit get their data
 * through field data links; the grid has its own TDataLink subclass that reloads every cell on any
 * structural change and only moves the row mark on a scroll. Reload copies all cell texts into a
 * Qt table model, so painting never touches the data set, then fits the columns and marks the
 * current record. The view keeps Qt's own selection off and follows the data set's RecNo instead.
 */
#include "platform/ui/DbControls.h"

#include "platform/classes/TypeInfo.h"
#include "platform/db/DataSet.h"
#include "platform/ui/ErrorDisplay.h"
#include "platform/ui/QtText.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>
#include <numeric>

// ---- TDBLabel ----

TDBLabel::TDBLabel(TComponent* owner) : TControl(owner, new QLabel) {
  link_.OnDataChange = TMethodRef<TFieldDataLink*>(this, &TDBLabel::DataChange);
}

TDBLabel::~TDBLabel() = default;

const TClassInfo& TDBLabel::StaticClassInfo() {
  using C = TDBLabel;
  static const TClassInfo info("TDBLabel", &TControl::StaticClassInfo(),
                               &ComponentFactory<TDBLabel>,
                               {
                                   Property<C>("DataSource", &C::DataSource, &C::SetDataSource),
                                   Property<C>("DataField", &C::DataField, &C::SetDataField),
                               });
  return info;
}

void TDBLabel::DataChange(TFieldDataLink*) {
  const TField* field = link_.Field();
  // Without a field the label shows an empty text.
  AnsiString caption = field ? field->DisplayText() : AnsiString();
  static_cast<QLabel*>(Widget())->setText(ToQString(caption));
  caption_ = std::move(caption);
}

// ---- TDBEdit ----

TDBEdit::TDBEdit(TComponent* owner) : TEdit(owner) {
  // textEdited fires for typed changes only, not for SetText, unlike OnChange.
  QObject::connect(LineEdit(), &QLineEdit::textEdited, LineEdit(), [this] {
    RunGuarded([this] {
      if (OnEditValueChanged)
        OnEditValueChanged(this);
    });
  });
}

TDBEdit::~TDBEdit() = default;

const TClassInfo& TDBEdit::StaticClassInfo() {
  using C = TDBEdit;
  static const TClassInfo info(
      "TDBEdit", &TEdit::StaticClassInfo(), &ComponentFactory<TDBEdit>,
      {
          Property<C>("DataSource", &C::DataSource, &C::SetDataSource),
          Property<C>("OnEditValueChanged", &C::OnEditValueChanged, &C::OnEditValueChanged),
      });
  return info;
}

// ---- TDBGrid ----

namespace {

// A value the field cannot show (a date outside the calendar, say) shows as its stored value.
AnsiString CellText(const TField& field, TRowId row) {
  try {
    return field.TextAt(row, true);
  } catch (const Exception&) {
    TFieldData data;
    const TDataSet* dataSet = field.DataSet();
    // FieldNo counts from 1, so the stored column is FieldNo() - 1; without a data set, a field
    // number or a stored value the cell is empty.
    if (dataSet && field.FieldNo() > 0 && dataSet->Records().Get(row, field.FieldNo() - 1, data))
      return VarToStr(field.ValueFromData(data));
    return {};
  }
}

} // namespace

class TDBGrid::Link : public TDataLink {
 public:
  explicit Link(TDBGrid& grid) : grid_(grid) {}

 protected:
  void ActiveChanged() override { grid_.Reload(); }
  void DataSetChanged() override { grid_.Reload(); }
  // A scroll keeps the rows and only moves the mark.
  void DataSetScrolled() override { grid_.MarkCurrent(); }
  void RecordChanged(TField*) override { grid_.Reload(); }
  void LayoutChanged() override { grid_.Reload(); }

 private:
  TDBGrid& grid_;
};

// The cells as text, taken whenever the data set changes, so painting never reads the data set.
class TDBGrid::Model : public QAbstractTableModel {
 public:
  using Rows = std::vector<std::vector<QString>>;

  void Reset(QStringList captions, Rows rows) {
    // The reset brackets the swap so attached views drop their cached rows and columns.
    beginResetModel();
    captions_ = std::move(captions);
    rows_ = std::move(rows);
    endResetModel();
  }

  int rowCount(const QModelIndex& parent) const override {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(captions_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid())
      return {};
    return rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    // Vertical headers and sections past the captions show nothing.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= captions_.size())
      return {};
    return captions_[section];
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    // Cells are never editable, only enabled and selectable.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

 private:
  QStringList captions_;
  Rows rows_;
};

class TDBGrid::View : public QTableView {
 public:
  View() {
    setShowGrid(false);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    // Selection calls from MarkCurrent still work while the mouse cannot select.
    setSelectionMode(NoSelection); // the mark follows the data set, not the mouse
    setFocusPolicy(Qt::NoFocus);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
  }

  QString placeholder;
  std::vector<int> widths;

  // The design widths scaled to the visible width; the last column takes what rounding left.
  void FitColumns() {
    const int total = std::accumulate(widths.begin(), widths.end(), 0);
    const int available = viewport()->width();
    // Without columns, or when every width is zero, the sections stay as they are.
    if (total <= 0)
      return;
    int used = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      // Design widths 100, 200 and 100 in a 301-pixel viewport give 75 and 150, and the last
      // column takes 301 - 225 = 76; the long long product cannot overflow int.
      const int width =
          i + 1 == widths.size()
              ? available - used
              : static_cast<int>(static_cast<long long>(available) * widths[i] / total);
      // A negative share is clamped to an empty section.
      horizontalHeader()->resizeSection(static_cast<int>(i), std::max(width, 0));
      used += width;
    }
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QTableView::paintEvent(event);
    // The placeholder shows only when there are no rows to draw.
    if (model() && model()->rowCount() > 0)
      return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // Drawn inside the viewport, 4 pixels in from the sides and 8 from the top.
    painter.drawText(viewport()->rect().adjusted(4, 8, -4, 0), Qt::AlignHCenter | Qt::AlignTop,
                     placeholder);
  }

  void resizeEvent(QResizeEvent* event) override {
    QTableView::resizeEvent(event);
    // Each resize spreads the widths over the new viewport width.
    FitColumns();
  }
};

TDBGrid::TDBGrid(TComponent* owner)
    : TControl(owner, new View), link_(std::make_unique<Link>(*this)), model_(new Model) {
  GridView().setModel(model_);
  // Parented to the view, the model is deleted with the grid's widget.
  model_->setParent(&GridView());
  SetPlaceholderText("<Brak danych>");
}

TDBGrid::~TDBGrid() = default;

const TClassInfo& TDBGrid::StaticClassInfo() {
  using C = TDBGrid;
  static const TClassInfo info(
      "TDBGrid", &TControl::StaticClassInfo(), &ComponentFactory<TDBGrid>,
      {
          Property<C>("DataSource", &C::DataSource, &C::SetDataSource),
          Property<C>("PlaceholderText", &C::PlaceholderText, &C::SetPlaceholderText),
      });
  return info;
}

TDataSource* TDBGrid::DataSource() const {
  return link_->DataSource();
}

void TDBGrid::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  Reload();
}

void TDBGrid::AddColumn(std::string_view fieldName, std::string_view caption, int width) {
  columns_.push_back({AnsiString(fieldName), AnsiString(caption), width});
  GridView().widths.push_back(width);
  Reload();
}

void TDBGrid::SetPlaceholderText(std::string_view text) {
  GridView().placeholder = ToQString(text);
  placeholder_ = AnsiString(text);
  GridView().viewport()->update();
}

TDBGrid::View& TDBGrid::GridView() const {
  return *static_cast<View*>(Widget());
}

void TDBGrid::Reload() {
  QStringList captions;
  for (const TGridColumn& column : columns_)
    captions.push_back(ToQString(column.Caption));
  Model::Rows rows;
  // An inactive link still shows the captions, with no rows.
  const TDataSet* dataSet = link_->Active() ? link_->DataSet() : nullptr;
  if (dataSet) {
    std::vector<const TField*> fields;
    for (const TGridColumn& column : columns_)
      fields.push_back(dataSet->FindField(column.FieldName));
    // Each cell is its field's display text (the record being edited shows its edit values).
    for (const TRowId row : dataSet->CursorRows()) {
      std::vector<QString>& cells = rows.emplace_back();
      for (const TField* field : fields)
        cells.push_back(field ? ToQString(CellText(*field, row)) : QString());
    }
  }
  model_->Reset(std::move(captions), std::move(rows));
  GridView().FitColumns();
  // The model reset cleared the selection, so the mark is set again.
  MarkCurrent();
}

void TDBGrid::MarkCurrent() {
  const TDataSet* dataSet = link_->Active() ? link_->DataSet() : nullptr;
  // RecNo counts from 1: record 3 marks model row 2, and record 0 clears the mark.
  const int row = dataSet ? dataSet->RecNo() - 1 : -1;
  View& view = GridView();
  if (row < 0 || row >= model_->rowCount({})) {
    view.selectionModel()->clear();
    return;
  }
  const QModelIndex index = model_->index(row, 0);
  view.selectionModel()->select(index,
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Scrolls so the marked row is in view.
  view.scrollTo(index);
}
