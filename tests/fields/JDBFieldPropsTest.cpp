/*
 * Tests the field-props items and collections. The item tests cover initial values, how FieldIndex
 * is stored apart from an item's position, and what Assign copies. The fixture makes a data set
 * owned by a local TComponent, with four fields that stay over a Close. LoadFromDataSet reads
 * settings from that data set into a collection, and ApplyToDataSet writes them back. For
 * aggregates, the tests show that the link to a data field lives in the field's Tag, and that
 * expressions and activation change only while the data set is closed.
 */
#include "fields/JDBFieldProps.h"

#include "fields/JDB2Collection.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/FieldTypes.h"

#include <gtest/gtest.h>

// The field-props collections against an in-memory data set of goods.
namespace {

class FieldPropsTest : public testing::Test {
 protected:
  void SetUp() override {
    data->FieldDefs().Add("NAZWA", ftString, 30);
    data->FieldDefs().Add("ILOSC", ftInteger);
    data->FieldDefs().Add("CENA", ftFloat);
    data->FieldDefs().Add("DATA", ftDate);
    data->CreateDataSet();
    data->SetDefaultFields(false); // the fields stay over a close
  }

  TField& Field(const char* name) const { return data->FieldByName(name); }
  // CENA was defined as ftFloat, so this cast matches its field type.
  TFloatField& Price() const { return dynamic_cast<TFloatField&>(Field("CENA")); }

  // An aggregate field over ILOSC, linked to the data field at `link` - 1; only a closed data set
  // takes one.
  TAggregateField* Aggregate(const char* name, int link) {
    // The tag stores a 1-based field position: tag 3 links to the field at index 2.
    TAggregateField* field = CreateAggregateField(data, name, "Suma", "SUM(ILOSC)");
    field->SetTag(link);
    return field;
  }

  TComponent owner{nullptr};
  // owner is declared before data, so it exists when data is constructed. data is freed by owner,
  // never by the fixture.
  TClientDataSet* data = new TClientDataSet(&owner);
  TFieldPropsCollection fields{nullptr};
  TAggFieldPropsCollection aggregates{nullptr};
};

TEST(FieldPropsItem, StartsWithTheInitialValuesAndKeepsTheLabelRule) {
  TAggFieldPropsCollection collection(nullptr);
  auto* item = static_cast<TAggFieldPropsItem*>(collection.NewItem());
  EXPECT_EQ(item->FieldIndex(), 0);
  EXPECT_EQ(item->Alignment, taLeftJustify);
  EXPECT_EQ(item->DisplayWidth, 0);
  EXPECT_EQ(item->Size, 0);
  EXPECT_FALSE(item->ReadOnly);
  EXPECT_TRUE(item->Visible);
  EXPECT_EQ(item->Tag, 0);
  EXPECT_TRUE(item->AggActive);
  // The label setter drops the single quote, as the expected "Który" shows.
  item->SetDisplayLabel("Kt'óry"_a);
  EXPECT_EQ(item->DisplayLabel(), "Który"_a);
}

TEST(FieldPropsItem, FieldIndexIsTheStoredValueAndMovesOnlyWithinTheCollection) {
  TFieldPropsCollection collection(nullptr);
  for (const char* name : {"A", "B", "C"})
    collection.NewItem()->FieldName = name;
  TFieldPropsItem* a = collection.Items(0);
  // Within range, SetFieldIndex moves the item, so a goes from position 0 to 2.
  a->SetFieldIndex(2);
  EXPECT_EQ(collection.Items(2), a);
  EXPECT_EQ(a->FieldIndex(), 2);
  a->SetFieldIndex(7); // beyond the collection: stored, not moved
  EXPECT_EQ(collection.Items(2), a);
  EXPECT_EQ(a->FieldIndex(), 7);
  // A negative value is stored as well, and the item does not move.
  a->SetFieldIndex(-1);
  EXPECT_EQ(a->FieldIndex(), -1);
  // another item moving past it changes its position, not its stored value
  TFieldPropsItem* b = collection.Items(0);
  // Moving b from 0 to 2 shifts a from 2 to 1, but a's stored FieldIndex stays -1: Index() and
  // FieldIndex() are separate values.
  b->SetFieldIndex(2);
  EXPECT_EQ(a->Index(), 1);
  EXPECT_EQ(a->FieldIndex(), -1);
}

TEST(FieldPropsItem, AssignCopiesAllButTagWithoutMovingTheReceiver) {
  TAggFieldPropsCollection collection(nullptr);
  auto* source = static_cast<TAggFieldPropsItem*>(collection.NewItem());
  auto* target = static_cast<TAggFieldPropsItem*>(collection.NewItem());
  source->FieldName = "SUMA";
  source->SetFieldIndex(0);
  // 9 is beyond the two items, so source is only stored as 9 and stays at position 0.
  source->SetFieldIndex(9);
  source->Alignment = taRightJustify;
  source->SetDisplayLabel("Suma");
  source->DisplayFormat = "0.00";
  source->DisplayWidth = 12;
  source->Size = 4;
  source->ReadOnly = true;
  source->Visible = false;
  source->Tag = 5;
  source->LinkedFieldName = "ILOSC";
  source->AggExpression = "SUM(ILOSC)";
  source->AggActive = false;
  target->Tag = 2;
  // Assign copies the stored FieldIndex of 9, but target stays at position 1 and keeps its own Tag
  // of 2.
  target->Assign(source);
  EXPECT_EQ(target->Index(), 1);
  EXPECT_EQ(target->FieldIndex(), 9);
  EXPECT_EQ(target->Tag, 2);
  EXPECT_EQ(target->FieldName, "SUMA");
  EXPECT_EQ(target->Alignment, taRightJustify);
  EXPECT_EQ(target->DisplayLabel(), "Suma");
  EXPECT_EQ(target->DisplayFormat, "0.00");
  EXPECT_EQ(target->DisplayWidth, 12);
  EXPECT_EQ(target->Size, 4);
  EXPECT_TRUE(target->ReadOnly);
  EXPECT_FALSE(target->Visible);
  EXPECT_EQ(target->LinkedFieldName, "ILOSC");
  EXPECT_EQ(target->AggExpression, "SUM(ILOSC)");
  EXPECT_FALSE(target->AggActive);
  // UpdateCount is 0 again after Assign.
  EXPECT_EQ(collection.UpdateCount(), 0);

  // from a plain item only the plain part comes over
  TFieldPropsCollection plain(nullptr);
  TFieldPropsItem* other = plain.NewItem();
  other->FieldName = "ILOSC";
  // A plain item carries no aggregate part, so AggExpression keeps its earlier value.
  target->Assign(other);
  EXPECT_EQ(target->FieldName, "ILOSC");
  EXPECT_EQ(target->AggExpression, "SUM(ILOSC)");
  EXPECT_EQ(target->Tag, 2);
}

TEST_F(FieldPropsTest, FieldsReturnToTheirArrangementAndAnExtraFieldStaysAsItIs) {
  Field("ILOSC").SetIndex(0);
  Field("NAZWA").SetDisplayLabel("Nazwa towaru");
  Field("NAZWA").SetDisplayWidth(25);
  Field("NAZWA").SetTag(4);
  Field("CENA").SetAlignment(taCenter);
  Field("CENA").SetReadOnly(true);
  Price().SetDisplayFormat("0.000 zł"_a);
  dynamic_cast<TDateField&>(Field("DATA")).SetDisplayFormat("dd.mm.yyyy");
  Field("DATA").SetVisible(false);
  // Items come in the fields' current order, starting with ILOSC. Size 30 comes from NAZWA's
  // definition and Tag 4 from its field.
  fields.LoadFromDataSet(data);
  ASSERT_EQ(fields.Count(), 4);
  EXPECT_EQ(fields.Items(0)->FieldName, "ILOSC");
  EXPECT_EQ(fields.Items(1)->FieldIndex(), 1);
  EXPECT_EQ(fields.Items(1)->Size, 30);
  EXPECT_EQ(fields.Items(1)->Tag, 4);
  EXPECT_EQ(fields.Items(2)->DisplayFormat, "0.000 zł"_a);
  EXPECT_EQ(fields.Items(3)->DisplayFormat, "dd.mm.yyyy");

  // the user rearranges; a field the props do not know about keeps its settings
  Field("NAZWA").SetIndex(3);
  Field("NAZWA").SetDisplayLabel("inna");
  Field("CENA").SetReadOnly(false);
  Price().SetDisplayFormat("");
  Field("DATA").SetVisible(true);
  // With item 0 renamed, no item matches ILOSC, so ApplyToDataSet leaves ILOSC's new label and
  // width alone.
  fields.Items(0)->FieldName = "BRAK"; // ILOSC is now the extra field
  Field("ILOSC").SetDisplayLabel("Ilość"_a);
  Field("ILOSC").SetDisplayWidth(3);
  // NAZWA goes back from position 3 to 1, and every setting changed above returns to its loaded
  // value.
  fields.ApplyToDataSet(data);
  EXPECT_FALSE(data->ControlsDisabled());
  EXPECT_EQ(Field("NAZWA").Index(), 1);
  EXPECT_EQ(Field("NAZWA").DisplayLabel(), "Nazwa towaru");
  EXPECT_EQ(Field("NAZWA").DisplayWidth(), 25);
  EXPECT_EQ(Field("NAZWA").Tag(), 4);
  EXPECT_TRUE(Field("CENA").ReadOnly());
  EXPECT_EQ(Field("CENA").Alignment(), taCenter);
  EXPECT_EQ(Price().DisplayFormat(), "0.000 zł"_a);
  EXPECT_FALSE(Field("DATA").Visible());
  EXPECT_EQ(Field("ILOSC").DisplayLabel(), "Ilość"_a);
  EXPECT_EQ(Field("ILOSC").DisplayWidth(), 3);
}

// The change event sent when the controls come back may fail in a user's handler: the error
// reaches the caller and the controls are not left disabled.
TEST_F(FieldPropsTest, AFailingChangeHandlerReachesTheCallerWithTheControlsBack) {
  fields.LoadFromDataSet(data);
  fields.Items(0)->SetDisplayLabel("Nowa nazwa");
  // A handler that always throws, to make the data-change event fail.
  struct TRefusing : TObject {
    void Change(TObject*, TField*) { throw EDatabaseError("Odmowa."_a); }
  } refusing;
  TDataSource source(&owner);
  source.SetDataSet(data);
  source.OnDataChange = TDataChangeEvent(&refusing, &TRefusing::Change);
  EXPECT_THROW(fields.ApplyToDataSet(data), EDatabaseError);
  EXPECT_FALSE(data->ControlsDisabled());
  // The label was already applied when the event failed.
  EXPECT_EQ(Field("NAZWA").DisplayLabel(), "Nowa nazwa");
}

TEST_F(FieldPropsTest, AnAggregatesLinkComesFromItsTagAndSurvivesAReload) {
  const struct {
    int tag;
    const char* linked;
  } cases[] = {{3, "CENA"}, {1, "NAZWA"}, {0, ""}, {5, ""}, {-1, ""}};
  // Closed, because only a closed data set takes an aggregate field.
  data->Close();
  for (const auto& c : cases) {
    aggregates.Clear(); // items left from the last case would write their link into the tag
    data->ClearAggregateFields();
    TAggregateField* sum = Aggregate("SUMA", c.tag);
    sum->SetDisplayFormat("0 szt.");
    aggregates.LoadFromDataSet(data);
    ASSERT_EQ(aggregates.Count(), 1);
    EXPECT_EQ(aggregates.Items(0)->LinkedFieldName, c.linked) << c.tag;
    EXPECT_EQ(aggregates.Items(0)->AggExpression, "SUM(ILOSC)");
    EXPECT_EQ(aggregates.Items(0)->DisplayFormat, "0 szt.");
    EXPECT_FALSE(aggregates.Items(0)->AggActive);
  }

  // the linked field moved: the next load writes its new place into the aggregate's tag first
  data->ClearAggregateFields();
  Aggregate("SUMA", 3);
  aggregates.LoadFromDataSet(data);
  Field("CENA").SetIndex(0);
  aggregates.LoadFromDataSet(data);
  // CENA now stands at index 0, so the load rewrote the tag from 3 to 1 and still reports the link
  // as CENA.
  EXPECT_EQ(data->AggregateFields()[0]->Tag(), 1);
  EXPECT_EQ(aggregates.Items(0)->LinkedFieldName, "CENA");
  EXPECT_EQ(aggregates.Items(0)->Tag, 1);
}

TEST_F(FieldPropsTest, AnAggregatesExpressionIsAppliedOnlyWhileItsDataSetIsClosed) {
  data->Close();
  TAggregateField* sum = Aggregate("SUMA", 0);
  data->CreateDataSet();
  aggregates.LoadFromDataSet(data);
  aggregates.Items(0)->AggExpression = "MAX(ILOSC)";
  aggregates.Items(0)->SetDisplayLabel("Największa"_a);
  // On the open data set the label is applied but the expression is not.
  aggregates.ApplyToDataSet(data);
  EXPECT_EQ(sum->Expression(), "SUM(ILOSC)");
  EXPECT_EQ(sum->DisplayLabel(), "Największa"_a);
  data->Close();
  // Once the data set is closed, the same apply does set the expression.
  aggregates.ApplyToDataSet(data);
  EXPECT_EQ(sum->Expression(), "MAX(ILOSC)");
}

TEST_F(FieldPropsTest, AggregateFieldsAreMadeActiveOnlyOnAClosedDataSet) {
  data->Close();
  Aggregate("STARA", 0);
  data->CreateDataSet();
  for (const char* name : {"SUMA", "", "NAJW"}) {
    auto* item = static_cast<TAggFieldPropsItem*>(aggregates.NewItem());
    item->FieldName = name;
    item->AggExpression = "SUM(ILOSC)";
    item->AggActive = false;
  }
  // While the data set is open, nothing is created, and only STARA remains.
  aggregates.CreateAggregateFields(data);
  ASSERT_EQ(data->AggregateFields().size(), 1u);
  EXPECT_EQ(data->AggregateFields()[0]->FieldName(), "STARA");

  data->Close();
  // On the closed data set the result is two aggregate fields, the second named NAJW, all active
  // even though every item had AggActive false.
  aggregates.CreateAggregateFields(data);
  ASSERT_EQ(data->AggregateFields().size(), 2u);
  for (TField* field : data->AggregateFields())
    EXPECT_TRUE(dynamic_cast<TAggregateField&>(*field).Active()) << field->FieldName();
  EXPECT_EQ(data->AggregateFields()[1]->FieldName(), "NAJW");
}

} // namespace
