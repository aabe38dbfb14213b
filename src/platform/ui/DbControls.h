#pragma once

#include "platform/db/DataSource.h"
#include "platform/ui/Controls.h"

#include <memory>
#include <vector>

// A label showing one field of the data source's current record: the field's display text (a
// text blob's text), empty while the data set is closed or has no such field.
class TDBLabel : public TControl {
 public:
  explicit TDBLabel(TComponent* owner);
  ~TDBLabel() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
  const AnsiString& DataField() const { return link_.FieldName(); }
  void SetDataField(std::string_view name) { link_.SetFieldName(name); }

  // The text on show.
  const AnsiString& Caption() const { return caption_; }

 private:
  void DataChange(TFieldDataLink* link);

  TFieldDataLink link_;
  AnsiString caption_;
};

// A text edit bound to a data source without a field: it shows no field, so its text is the
// user's; OnEditValueChanged tells about each change the user makes.
class TDBEdit : public TEdit {
 public:
  explicit TDBEdit(TComponent* owner);
  ~TDBEdit() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }

  TNotifyEvent OnEditValueChanged;

 private:
  TDataLink link_;
};

struct TGridColumn {
  AnsiString FieldName;
  AnsiString Caption;
  int Width = 64; // design width; the columns share the grid's width in these proportions
};

// A read-only list of the data source's rows: captioned columns filling the grid's width, no grid
// lines, the current record marked. Without rows, or with the data set closed, it shows
// PlaceholderText. Cells show the stored values as text (what VarToStr gives).
class TDBGrid : public TControl {
 public:
  explicit TDBGrid(TComponent* owner);
  ~TDBGrid() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);

  void AddColumn(std::string_view fieldName, std::string_view caption, int width);
  const std::vector<TGridColumn>& Columns() const { return columns_; }

  const AnsiString& PlaceholderText() const { return placeholder_; }
  void SetPlaceholderText(std::string_view text);

 private:
  class Link;
  class Model;
  class View;
  View& GridView() const;
  void Reload();
  void MarkCurrent();

  std::unique_ptr<Link> link_;
  Model* model_; // owned by the view
  std::vector<TGridColumn> columns_;
  AnsiString placeholder_;
};
