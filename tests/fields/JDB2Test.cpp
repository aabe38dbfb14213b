/*
 * Tests for the field-definitions model that need no server. A TFieldDefsCollection is bound to a
 * client data set, and its TFieldDefsItem entries carry field settings and option objects.
 * ApplyToField and ApplyToFields push those settings onto fields, while ReadFromField and
 * UpdateFromFields take them back. Items are also reached through the IFieldProps provider
 * interface and through component object text. The extended field classes read and show durations,
 * unit quantities and patterns through a TTimeFieldController and a TNumericFieldCalculator. Most
 * tests put a client data set under a TComponent owner, so freeing the owner frees the set.
 */
#include "fields/JDB2.h"

#include "dataset/JDBClient.h"
#include "formatting/JmTimeText.h"
#include "persistence/JProps.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/FormatSettings.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// ---- definitions ----

struct Definitions : testing::Test {
  // owner frees data, and defs, declared last, is destroyed before data goes.
  TComponent owner{nullptr};
  TClientDataSet* data = new TClientDataSet(&owner);
  TFieldDefsCollection defs{data};
};

// FieldLabelText drops an apostrophe only when a small ó follows it, and leaves one before a
// capital Ó. Reading the label applies the rule again, so a doubled apostrophe is gone entirely
// after a write and a read.
TEST(FieldLabelText, DropsOnlyAnApostropheBeforeASmallOAcute) {
  const struct {
    const char* label;
    const char* replaced;
    const char* read; // the rule runs on writing and again on reading
  } cases[] = {
      {"Kt'óry", "Który", "Który"}, {"'ó'ó", "óó", "óó"}, {"Kt'ory", "Kt'ory", "Kt'ory"},
      {"'Ó", "'Ó", "'Ó"},           {"''ó", "'ó", "ó"},
  };
  TFieldDefsCollection defs(nullptr);
  TFieldDefsItem* item = defs.Add();
  const auto props = Supports<IFieldProps>(item);
  ASSERT_TRUE(props);
  for (const auto& c : cases) {
    // The expected stored label is the text after both passes, and the item and the provider give
    // the same result.
    const AnsiString label = Utf8ToAnsi(c.label), stored = Utf8ToAnsi(c.read);
    EXPECT_EQ(FieldLabelText(label), Utf8ToAnsi(c.replaced)) << c.label;
    item->SetDisplayLabel(label);
    EXPECT_EQ(item->DisplayLabel(), stored) << c.label;
    props->SetDisplayLabel(label);
    EXPECT_EQ(props->GetDisplayLabel(), stored) << c.label;
  }
}

TEST_F(Definitions, ANewTypeFillsSizeAndEmptyFormatsOnlyWhenTheTypeChanges) {
  TFieldDefsItem* item = defs.Add();
  // A new item starts with a size and display width of 20.
  EXPECT_EQ(item->Size, 20);
  EXPECT_EQ(item->DisplayWidth, 20);
  // A change to ftFloat fills the empty display format with the float default and sets the size to
  // 0, but leaves the display width unchanged.
  item->SetDataType(ftFloat);
  EXPECT_EQ(item->DisplayFormat, "###,##0.00;-###,##0.00;\"\"");
  EXPECT_EQ(item->Size, 0);
  EXPECT_EQ(item->DisplayWidth, 20);
  item->Size = 7;
  // Setting the same type again is not a change, so the size of 7 stays.
  item->SetDataType(ftFloat); // the same type again
  EXPECT_EQ(item->Size, 7);

  TFieldDefsItem* date = defs.Add();
  date->DisplayFormat = "DD.MM";
  // A format that is already set is kept; only an empty one receives the type's default, as the
  // cleared date then shows.
  date->SetDataType(ftDate);
  EXPECT_EQ(date->DisplayFormat, "DD.MM");
  date->DisplayFormat.clear();
  date->SetDataType(ftDateTime);
  EXPECT_EQ(date->DisplayFormat, "YYYY-MM-DD");

  // types no field holds keep what the item had
  for (TFieldType type : {ftUnknown, ftCursor}) {
    TFieldDefsItem* odd = defs.Add();
    odd->Size = 33;
    odd->SetDataType(ftString);
    odd->Size = 33;
    // These types have no field class, so the item keeps the size it had and takes only the new
    // type.
    odd->SetDataType(type);
    EXPECT_EQ(odd->DataType(), type);
    EXPECT_EQ(odd->Size, 33);
  }
}

TEST_F(Definitions, FieldIndexIsThePositionAndMovesOnlyWithinTheCollection) {
  TFieldDefsItem* a = defs.Add();
  TFieldDefsItem* b = defs.Add();
  TFieldDefsItem* c = defs.Add();
  EXPECT_EQ(c->FieldIndex(), 2);
  // With three items, index 5 lies past the end, so the item stays at position 0.
  a->SetFieldIndex(5);
  EXPECT_EQ(a->Index(), 0);
  EXPECT_EQ(a->FieldIndex(), 0);
  // Moving c to the front pushes a and b down by one position each.
  c->SetFieldIndex(0);
  EXPECT_EQ(defs.Items(0), c);
  EXPECT_EQ(defs.Items(1), a);
  EXPECT_EQ(b->FieldIndex(), 2);
}

TEST_F(Definitions, ASystemFieldIsNeverVisibleAndForcesItsFieldInvisible) {
  TFieldDefsItem* item = defs.Add();
  // A system field is never visible: Visible reads false, Hidden reads true, and the check hides
  // the field it is given.
  item->ExtOptions()->SetIsSystemField(true);
  EXPECT_FALSE(item->Visible());
  EXPECT_TRUE(item->ExtOptions()->Hidden());
  TStringField field(nullptr);
  EXPECT_FALSE(item->ExtOptions()->CheckFieldVisibility(&field));
  EXPECT_FALSE(field.Visible());
  // NeverVisible is stored on its own, so it keeps the options hidden after the system flag is
  // cleared.
  item->ExtOptions()->SetNeverVisible(true); // stored although a system field reads so already
  item->ExtOptions()->SetIsSystemField(false);
  EXPECT_TRUE(item->ExtOptions()->Hidden());
  item->ExtOptions()->SetNeverVisible(false);
  EXPECT_FALSE(item->ExtOptions()->Hidden());
  // Visible reads true again because the Visible flag itself was never changed by the other two.
  EXPECT_TRUE(item->Visible()); // the flag itself stayed
  TFieldDefsOptions copy;
  item->SetVisible(false);
  // Assign copies the Visible flag into a standalone options object.
  copy.Assign(item->ExtOptions());
  EXPECT_FALSE(copy.Visible());
}

TEST_F(Definitions, RenamingToAnotherItemsNameIsRefusedAndLookupsFindTheFirst) {
  TFieldDefsItem* first = defs.Add();
  first->FieldName = "Ilosc";
  TFieldDefsItem* second = defs.Add();
  second->FieldName = "Cena";
  try {
    // A rename is refused when another item already has the name in any letter case, and the
    // refusal leaves the old name in place.
    second->SetDisplayName("ILOSC");
    FAIL() << "the rename went through";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(error.Message(), "A component named ILOSC already exists");
  }
  EXPECT_EQ(second->FieldName, "Cena");
  // The item's own name in other letters is accepted as a rename.
  second->SetDisplayName("cena"); // its own name in other letters
  EXPECT_EQ(second->FieldName, "cena");
  second->FieldName = "Ilosc"; // the property checks nothing
  // With two items now named alike, FindItem ignores letter case and returns the first one. An
  // empty name finds nothing, and an unknown name gives index -1.
  EXPECT_EQ(defs.FindItem("iLOSC"), first);
  EXPECT_EQ(defs.FindItem(""), nullptr);
  EXPECT_EQ(defs.IndexOfName("brak"), -1);
}

TEST_F(Definitions, AssignCopiesAllButTagAndKeepsTheReceiverInPlace) {
  TFieldDefsItem* source = defs.Add();
  TFieldDefsItem* target = defs.Add();
  // Going through ftString first makes the switch to ftFloat a real type change, and the format it
  // fills is then cleared.
  source->SetDataType(ftString);
  source->SetDataType(ftFloat);
  source->DisplayFormat.clear();
  source->FieldName = "Czas";
  source->Tag = 7;
  source->Descr = "opis";
  source->Size = 9;
  source->TimeOptions()->SetTimeFormat("TM");
  source->SummaryOptions()->FooterKind = jskSum;
  source->EditorOptions()->DropDownRows = 3;
  source->ExtOptions()->Customizing = true;
  // Assign copies every setting and option object but Tag. It does not refill the cleared format,
  // and it leaves the receiver at its own index 1.
  target->Assign(source);
  EXPECT_EQ(target->FieldName, "Czas");
  EXPECT_EQ(target->DataType(), ftFloat);
  EXPECT_EQ(target->DisplayFormat, ""); // no type defaults
  EXPECT_EQ(target->Size, 9);
  EXPECT_EQ(target->Tag, 0);
  EXPECT_EQ(target->Descr, "opis");
  EXPECT_EQ(target->TimeOptions()->TimeFormat(), "TM");
  EXPECT_EQ(target->SummaryOptions()->FooterKind, jskSum);
  EXPECT_EQ(target->EditorOptions()->DropDownRows, 3);
  EXPECT_TRUE(target->ExtOptions()->Customizing);
  EXPECT_EQ(target->Index(), 1);
  TStringList notAnItem;
  // Assigning anything that is not a collection item raises.
  EXPECT_THROW(target->Assign(&notAnItem), Exception);
}

// Separate handler methods, so that events bound to each compare unequal. ListSource replaces the
// source with whatever replacement holds.
class THandlers : public TObject {
 public:
  void Change(TField*) {}
  void Other(TField*) {}
  void GetText(TField*, AnsiString&, bool) {}
  void SetText(TField*, const AnsiString&) {}
  void ListSource(TObject*, TFieldDefsItem*, TDataSource*& source) { source = replacement; }
  TDataSource* replacement = nullptr;
};

TEST_F(Definitions, ApplyKeepsTheFieldsOwnHandlerAndItsLookupsWhileOpen) {
  THandlers handlers;
  data->FieldDefs().Add("Nazwa", ftString, 10);
  data->CreateDataSet();
  TField& field = data->FieldByName("Nazwa");
  field.OnChange = TFieldNotifyEvent(&handlers, &THandlers::Change);
  TFieldDefsItem* item = defs.Add();
  item->FieldName = "Nazwa";
  item->OnChange = TFieldNotifyEvent(&handlers, &THandlers::Other);
  item->OnValidate = TFieldNotifyEvent(&handlers, &THandlers::Other);
  item->LookupKeyFields = "K";
  item->SetDisplayLabel("Nazwa towaru");
  item->Tag = 4;
  // The field keeps its own OnChange and takes the item's OnValidate, since it had none. The
  // lookup keys are not applied while the set is open, while the label and tag are.
  item->ApplyToField(&field, false);
  EXPECT_EQ(field.OnChange, TFieldNotifyEvent(&handlers, &THandlers::Change));
  EXPECT_EQ(field.OnValidate, TFieldNotifyEvent(&handlers, &THandlers::Other));
  EXPECT_EQ(field.LookupKeyFields(), "");
  EXPECT_EQ(field.DisplayLabel(), "Nazwa towaru");
  EXPECT_EQ(field.Tag(), 4);

  // and back: a new item takes the field over
  TFieldDefsItem* copy = defs.Add();
  // ReadFromField copies the name, type, size, label and OnChange handler from the field into a
  // new item.
  copy->ReadFromField(&field);
  EXPECT_EQ(copy->FieldName, "Nazwa");
  EXPECT_EQ(copy->DataType(), ftString);
  EXPECT_EQ(copy->Size, 10);
  EXPECT_EQ(copy->DisplayLabel(), "Nazwa towaru");
  EXPECT_EQ(copy->OnChange, TFieldNotifyEvent(&handlers, &THandlers::Change));
}

TEST_F(Definitions, ReferencesToFreedComponentsAreCleared) {
  THandlers handlers;
  TFieldDefsItem* item = defs.Add();
  auto* lookup = new TClientDataSet(&owner);
  auto* source = new TDataSource(&owner);
  auto* images = new TComponent(&owner);
  source->SetDataSet(lookup);
  item->SetLookupDataSet(lookup);
  item->SetListSource(source);
  item->EditorOptions()->SetLookupSource(source);
  item->EditorOptions()->SetImageList(images);
  // The editor options report their lookup data set through the source's data set.
  EXPECT_EQ(item->EditorOptions()->LookupDataSet(), lookup); // through its source

  handlers.replacement = source;
  auto* other = new TDataSource(&owner);
  item->SetListSource(other);
  // While OnGetListSource is assigned, its answer replaces the stored list source; clearing the
  // event brings back the stored one.
  item->OnGetListSource = TGetListSourceNotifyEvent(&handlers, &THandlers::ListSource);
  EXPECT_EQ(item->ListSource(), source);
  item->OnGetListSource = {};
  EXPECT_EQ(item->ListSource(), other);

  // Each freed component clears every reference the item or its options held to it, whatever the
  // order of freeing.
  delete source;
  delete images;
  delete other;
  delete lookup;
  EXPECT_EQ(item->LookupDataSet(), nullptr);
  EXPECT_EQ(item->ListSource(), nullptr);
  EXPECT_EQ(item->EditorOptions()->LookupSource(), nullptr);
  EXPECT_EQ(item->EditorOptions()->LookupDataSet(), nullptr);
  EXPECT_EQ(item->EditorOptions()->ImageList(), nullptr);
}

TEST(FieldDefsEditorOptions, InitPropsFallBackToTheDefaultForEmptyOrUnreadableValues) {
  TFieldDefsEditorOptions options;
  // Init props are Name=Value lines; an empty value or one that cannot be read makes the getter
  // return the given default.
  options.InitProps()->Add("Text=abc");
  options.InitProps()->Add("Flag=True");
  options.InitProps()->Add("Count=12");
  options.InitProps()->Add("Rate=1,5");
  options.InitProps()->Add("Bad=x");
  options.InitProps()->Add("Empty=");
  EXPECT_EQ(options.GetInitPropStr("Text", "d"), "abc");
  EXPECT_EQ(options.GetInitPropStr("Empty", "d"), "d");
  EXPECT_TRUE(options.GetInitPropBool("Flag", false));
  EXPECT_TRUE(options.GetInitPropBool("Bad", true));
  EXPECT_EQ(options.GetInitPropInt("Count", 0), 12);
  EXPECT_EQ(options.GetInitPropInt("Bad", -1), -1);
  // 1,5 is read as 1.5, so the comma works as the decimal separator here.
  EXPECT_DOUBLE_EQ(options.GetInitPropFloat("Rate", 0), 1.5);
  EXPECT_DOUBLE_EQ(options.GetInitPropFloat("Missing", 2.5), 2.5);
}

// ---- the property provider ----

TEST_F(Definitions, EachPropertySetThroughTheProviderChangesThatPropertyAlone) {
  // Each of the 34 provider properties is set in turn, and snapshots of all their read values show
  // that only that property changed.
  THandlers handlers;
  TClientDataSet lookup(nullptr);
  // A first item comes before the tested one, so the tested item sits at index 1 and
  // SetFieldIndex(0) is a real move.
  defs.Add();
  TFieldDefsItem* item = defs.Add();
  const auto props = Supports<IFieldProps>(item);
  ASSERT_TRUE(props);
  using Reader = std::function<std::string(IFieldProps&)>;
  // Reduces an event to 0 or 1 depending on whether it is assigned, since handlers are compared
  // only for being set.
  auto method = [](const auto& event) {
    return std::to_string(event.Assigned());
  };
  const std::map<std::string, Reader> readers = {
      {"Alignment",
       [](IFieldProps& p) {
         return std::to_string(p.GetAlignment());
       }},
      {"AutoGenerateValue",
       [](IFieldProps& p) {
         return std::to_string(p.GetAutoGenerateValue());
       }},
      {"ConstraintErrorMessage",
       [](IFieldProps& p) {
         return p.GetConstraintErrorMessage();
       }},
      {"CustomConstraint",
       [](IFieldProps& p) {
         return p.GetCustomConstraint();
       }},
      {"DefaultExpression",
       [](IFieldProps& p) {
         return p.GetDefaultExpression();
       }},
      {"Descr",
       [](IFieldProps& p) {
         return p.GetDescr();
       }},
      {"DisplayFormat",
       [](IFieldProps& p) {
         return p.GetDisplayFormat();
       }},
      {"DisplayLabel",
       [](IFieldProps& p) {
         return p.GetDisplayLabel();
       }},
      {"DisplayWidth",
       [](IFieldProps& p) {
         return std::to_string(p.GetDisplayWidth());
       }},
      {"EditMask",
       [](IFieldProps& p) {
         return p.GetEditMask();
       }},
      {"EditorOptions",
       [](IFieldProps& p) {
         return std::to_string(p.GetEditorOptions()->DropDownRows);
       }},
      {"ExtOptions",
       [](IFieldProps& p) {
         return std::to_string(p.GetExtOptions()->Customizing);
       }},
      {"FieldIndex",
       [](IFieldProps& p) {
         return std::to_string(p.GetFieldIndex());
       }},
      {"FieldKind",
       [](IFieldProps& p) {
         return std::to_string(p.GetFieldKind());
       }},
      {"FieldName",
       [](IFieldProps& p) {
         return p.GetFieldName();
       }},
      {"ImportedConstraint",
       [](IFieldProps& p) {
         return p.GetImportedConstraint();
       }},
      {"KeyFields",
       [](IFieldProps& p) {
         return p.GetKeyFields();
       }},
      {"LookupCache",
       [](IFieldProps& p) {
         return std::to_string(p.GetLookupCache());
       }},
      {"LookupDataSet",
       [](IFieldProps& p) {
         return std::to_string(p.GetLookupDataSet() != nullptr);
       }},
      {"LookupKeyFields",
       [](IFieldProps& p) {
         return p.GetLookupKeyFields();
       }},
      {"LookupResultField",
       [](IFieldProps& p) {
         return p.GetLookupResultField();
       }},
      {"NumericCalculator",
       [](IFieldProps& p) {
         return std::to_string(p.GetNumericCalculator()->MultiplyFormat());
       }},
      {"OnChange",
       [method](IFieldProps& p) {
         return method(p.GetOnChange());
       }},
      {"OnGetText",
       [method](IFieldProps& p) {
         return method(p.GetOnGetText());
       }},
      {"OnSetText",
       [method](IFieldProps& p) {
         return method(p.GetOnSetText());
       }},
      {"OnValidate",
       [method](IFieldProps& p) {
         return method(p.GetOnValidate());
       }},
      {"Origin",
       [](IFieldProps& p) {
         return p.GetOrigin();
       }},
      {"ProviderFlags",
       [](IFieldProps& p) {
         return std::to_string(p.GetProviderFlags().Bits());
       }},
      {"ReadOnly",
       [](IFieldProps& p) {
         return std::to_string(p.GetReadOnly());
       }},
      {"Required",
       [](IFieldProps& p) {
         return std::to_string(p.GetRequired());
       }},
      {"Size",
       [](IFieldProps& p) {
         return std::to_string(p.GetSize());
       }},
      {"Tag",
       [](IFieldProps& p) {
         return std::to_string(p.GetTag());
       }},
      {"TimeOptions",
       [](IFieldProps& p) {
         return p.GetTimeOptions()->TimeFormat();
       }},
      {"Visible",
       [](IFieldProps& p) {
         return std::to_string(p.GetVisible());
       }},
  };
  ASSERT_EQ(readers.size(), 34u);
  auto snapshot = [&] {
    std::map<std::string, std::string> values;
    for (const auto& [name, read] : readers)
      values[name] = read(*props);
    return values;
  };
  // The option objects are passed by pointer and differ from the item's own, so each setter leaves
  // a visible change.
  TFieldDefsOptions ext;
  ext.Customizing = true;
  TFieldDefsEditorOptions editor;
  editor.DropDownRows = 2;
  TTimeFieldController time;
  time.SetTimeFormat("TM");
  TNumericFieldCalculator calculator;
  calculator.SetMultiplyFormat(mfMetr);
  const std::map<std::string, std::function<void(IFieldProps&)>> setters = {
      {"Alignment",
       [](IFieldProps& p) {
         p.SetAlignment(taCenter);
       }},
      {"AutoGenerateValue",
       [](IFieldProps& p) {
         p.SetAutoGenerateValue(arAutoInc);
       }},
      {"ConstraintErrorMessage",
       [](IFieldProps& p) {
         p.SetConstraintErrorMessage("zle");
       }},
      {"CustomConstraint",
       [](IFieldProps& p) {
         p.SetCustomConstraint("X > 0");
       }},
      {"DefaultExpression",
       [](IFieldProps& p) {
         p.SetDefaultExpression("1");
       }},
      {"Descr",
       [](IFieldProps& p) {
         p.SetDescr("opis");
       }},
      {"DisplayFormat",
       [](IFieldProps& p) {
         p.SetDisplayFormat("0.00");
       }},
      {"DisplayLabel",
       [](IFieldProps& p) {
         p.SetDisplayLabel("Etykieta");
       }},
      {"DisplayWidth",
       [](IFieldProps& p) {
         p.SetDisplayWidth(5);
       }},
      {"EditMask",
       [](IFieldProps& p) {
         p.SetEditMask("999");
       }},
      {"EditorOptions",
       [&](IFieldProps& p) {
         p.SetEditorOptions(&editor);
       }},
      {"ExtOptions",
       [&](IFieldProps& p) {
         p.SetExtOptions(&ext);
       }},
      {"FieldIndex",
       [](IFieldProps& p) {
         p.SetFieldIndex(0);
       }},
      {"FieldKind",
       [](IFieldProps& p) {
         p.SetFieldKind(fkCalculated);
       }},
      {"FieldName",
       [](IFieldProps& p) {
         p.SetFieldName("Pole");
       }},
      {"ImportedConstraint",
       [](IFieldProps& p) {
         p.SetImportedConstraint("Y < 1");
       }},
      {"KeyFields",
       [](IFieldProps& p) {
         p.SetKeyFields("K");
       }},
      {"LookupCache",
       [](IFieldProps& p) {
         p.SetLookupCache(true);
       }},
      {"LookupDataSet",
       [&](IFieldProps& p) {
         p.SetLookupDataSet(&lookup);
       }},
      {"LookupKeyFields",
       [](IFieldProps& p) {
         p.SetLookupKeyFields("LK");
       }},
      {"LookupResultField",
       [](IFieldProps& p) {
         p.SetLookupResultField("LR");
       }},
      {"NumericCalculator",
       [&](IFieldProps& p) {
         p.SetNumericCalculator(&calculator);
       }},
      {"OnChange",
       [&](IFieldProps& p) {
         p.SetOnChange(TFieldNotifyEvent(&handlers, &THandlers::Change));
       }},
      {"OnGetText",
       [&](IFieldProps& p) {
         p.SetOnGetText(TFieldGetTextEvent(&handlers, &THandlers::GetText));
       }},
      {"OnSetText",
       [&](IFieldProps& p) {
         p.SetOnSetText(TFieldSetTextEvent(&handlers, &THandlers::SetText));
       }},
      {"OnValidate",
       [&](IFieldProps& p) {
         p.SetOnValidate(TFieldNotifyEvent(&handlers, &THandlers::Other));
       }},
      {"Origin",
       [](IFieldProps& p) {
         p.SetOrigin("t.o");
       }},
      {"ProviderFlags",
       [](IFieldProps& p) {
         p.SetProviderFlags({pfInKey});
       }},
      {"ReadOnly",
       [](IFieldProps& p) {
         p.SetReadOnly(true);
       }},
      {"Required",
       [](IFieldProps& p) {
         p.SetRequired(true);
       }},
      {"Size",
       [](IFieldProps& p) {
         p.SetSize(40);
       }},
      {"Tag",
       [](IFieldProps& p) {
         p.SetTag(3);
       }},
      {"TimeOptions",
       [&](IFieldProps& p) {
         p.SetTimeOptions(&time);
       }},
      {"Visible",
       [](IFieldProps& p) {
         p.SetVisible(false);
       }},
  };
  ASSERT_EQ(setters.size(), 34u);
  for (const auto& [name, set] : setters) {
    const auto before = snapshot();
    set(*props);
    auto after = snapshot();
    // The changed value is put back before comparing, so any other difference counts as a side
    // effect.
    EXPECT_NE(after[name], before.at(name)) << name << " did not change";
    after[name] = before.at(name);
    EXPECT_EQ(after, before) << name << " changed something else";
  }
  // The setters copy from their arguments, leave them as they were and keep the item's own option
  // objects.
  EXPECT_EQ(editor.DropDownRows, 2); // the argument stays the caller's
  EXPECT_NE(item->ExtOptions(), &ext);
}

// ---- the collection ----

TEST_F(Definitions, SyncHidesUnlistedColumnsGrowsTextAndTakesTheColumnsType) {
  // SyncFieldDefs hides each column that has no item, unless a wildcard is present. A string
  // column grows to a larger item size but never shrinks, and size 0 leaves it alone. A listed
  // item takes its column's type, and items match columns regardless of letter case.
  const struct {
    std::vector<const char*> items;
    int itemSize;
    bool nameHidden, priceHidden;
    int nameSize;
  } cases[] = {
      {{}, 40, false, false, 10},               // no items: nothing changes
      {{"*"}, 40, false, false, 10},            // the wildcard keeps every column
      {{"NAME"}, 40, false, true, 40},          // sizes only grow
      {{"Name"}, 5, false, true, 10},           //
      {{"Name", "*"}, 0, false, false, 10},     // size 0 means none
      {{"Cena", "Name"}, 40, false, false, 40}, //
  };
  for (const auto& c : cases) {
    // Each case starts from an empty collection and a fresh pair of columns.
    defs.Clear();
    TFieldDefs fieldDefs(data);
    fieldDefs.Add("Name", ftString, 10);
    fieldDefs.Add("Cena", ftFloat);
    for (const char* name : c.items) {
      TFieldDefsItem* item = defs.Add();
      item->FieldName = name;
      item->SetDataType(ftInteger);
      item->Size = c.itemSize;
    }
    defs.SyncFieldDefs(fieldDefs);
    EXPECT_EQ(fieldDefs.Items(0)->Attributes().Contains(faHiddenCol), c.nameHidden);
    EXPECT_EQ(fieldDefs.Items(1)->Attributes().Contains(faHiddenCol), c.priceHidden);
    EXPECT_EQ(fieldDefs.Items(0)->Size(), c.nameSize);
    // Only cases with an item for Name get here; that item was set to ftInteger and now holds the
    // column's ftString.
    if (TFieldDefsItem* name = defs.FindItem("name")) {
      EXPECT_EQ(name->DataType(), ftString);
    }
  }
}

TEST_F(Definitions, TakingDefinitionsOverAddsEachMissingFieldOnceAndKeepsExistingOnes) {
  data->FieldDefs().Add("Nazwa", ftString, 10);
  data->FieldDefs().Add("Ilosc", ftInteger);
  data->CreateDataSet();
  TFieldDefsItem* kept = defs.Add();
  kept->FieldName = "ilosc";
  kept->DisplayWidth = 3;
  // Taking fields over adds an item for each field not yet listed, at that field's index, so Nazwa
  // goes in front. A second call adds nothing, and the true argument keeps the values of existing
  // items.
  defs.UpdateFromFields(data->Fields(), true);
  defs.UpdateFromFields(data->Fields(), true);
  ASSERT_EQ(defs.Count(), 2);
  EXPECT_EQ(defs.Items(0)->FieldName, "Nazwa"); // at its field's index
  EXPECT_EQ(kept->DisplayWidth, 3);
  // With false, existing items take their values from the fields, so the width set by hand is
  // replaced.
  defs.UpdateFromFields(data->Fields(), false);
  EXPECT_EQ(kept->DisplayWidth, data->FieldByName("Ilosc").DisplayWidth());

  TFieldDefsItem* absent = defs.Add();
  absent->FieldName = "Brak";
  kept->SetDisplayLabel("Ilość"_a);
  // Applying marks the item without a field with NoExists 1 and the found one with 0, and carries
  // the label onto the field.
  defs.ApplyToFields(data->Fields(), false);
  EXPECT_EQ(absent->NoExists, 1);
  EXPECT_EQ(kept->NoExists, 0);
  EXPECT_EQ(data->FieldByName("Ilosc").DisplayLabel(), "Ilość"_a);
}

TEST_F(Definitions, SummariesBecomeAggregateFieldsNamedAfterTheirColumn) {
  data->SetName("cdsTowary");
  data->FieldDefs().Add("Ilosc", ftInteger);
  data->FieldDefs().Add("Nr ewid.", ftInteger);
  auto* taken = new TIntegerField(&owner);
  taken->SetFieldName("SUMIlosc");
  taken->SetFieldKind(fkCalculated);
  taken->SetDataSet(data);
  for (const char* name : {"Ilosc", "Nr ewid.", ""}) {
    TFieldDefsItem* item = defs.Add();
    item->FieldName = name;
    item->SummaryOptions()->AggActive = true;
    item->SummaryOptions()->FooterKind = jskCount;
  }
  defs.Items(1)->SummaryOptions()->FooterKind = jskNone;
  defs.Items(1)->SummaryOptions()->AggExpression = "MAX(Ilosc)";
  defs.Items(1)->SummaryOptions()->FooterFormat = "0 szt.";
  // This aggregate exists before CreateAggregateFields runs, to show that earlier aggregates are
  // removed.
  CreateAggregateField(data, "Stale", "", "SUM(Ilosc)");
  defs.CreateAggregateFields(data);
  // The item with an empty field name gives no aggregate, so two are left from three items.
  ASSERT_EQ(data->AggregateFields().size(), 2u); // the old one went
  auto* count = dynamic_cast<TAggregateField*>(data->AggregateFields()[0]);
  auto* max = dynamic_cast<TAggregateField*>(data->AggregateFields()[1]);
  EXPECT_EQ(count->FieldName(), "_Ilosc");
  // The component name joins the set's name with the field name; Nr ewid. is no identifier, so
  // that aggregate stays unnamed.
  EXPECT_EQ(count->Name(), "cdsTowary_Ilosc");
  EXPECT_EQ(count->Expression(), "COUNT(*)");
  EXPECT_TRUE(count->Active());
  EXPECT_EQ(max->FieldName(), "SUMNr ewid.");
  // Column names are bracketed inside summary expressions.
  EXPECT_EQ(SummaryExpression(jskAverage, "Nr ewid."), "AVG([Nr ewid.])");
  EXPECT_EQ(max->Name(), ""); // no identifier
  // The item's footer format becomes the aggregate's display format.
  EXPECT_EQ(max->DisplayFormat(), "0 szt.");
}

// ---- the time controller ----

TEST(TimeFieldController, TokensMoveToTheEndAndActivationNormalises) {
  // Activation adds an empty zero text when the format has none and moves a leading quoted text
  // behind the tokens. IncludeDays adds #d only once and removes every #d when turned off. The
  // zero text is rewritten in place. The store unit switches TH and TM, and interval days add #pd.
  const struct {
    const char* format;
    std::function<void(TTimeFieldController&)> change;
    const char* result;
  } cases[] = {
      {"", [](TTimeFieldController& c) { c.SetActive(true); }, "TH\"\""},
      {"TM#pd", [](TTimeFieldController& c) { c.SetActive(true); }, "TM#pd\"\""},
      {"\"\"TM", [](TTimeFieldController& c) { c.SetActive(true); }, "TM\"\""},
      {"TH\"\"",
       [](TTimeFieldController& c) {
         c.SetIncludeDays(true);
         c.SetIncludeDays(true);
       },
       "TH\"\"#d"},
      {"#dTH#d", [](TTimeFieldController& c) { c.SetIncludeDays(false); }, "TH"},
      {"TH\"\"", [](TTimeFieldController& c) { c.SetZeroText("brak"); }, "TH\"brak\""},
      {"TH\"brak\"", [](TTimeFieldController& c) { c.SetZeroText(""); }, "TH\"\""},
      {"\"x\"", [](TTimeFieldController& c) { c.SetTimeStore(tsHour); }, "\"x\"TH"},
      {"TH\"\"", [](TTimeFieldController& c) { c.SetTimeStore(tsMinute); }, "\"\"TM"},
      {"TH\"\"", [](TTimeFieldController& c) { c.SetUseIntervalDays(true); }, "TH\"\"#pd"},
  };
  for (const auto& c : cases) {
    TTimeFieldController controller;
    controller.SetTimeFormat(c.format);
    c.change(controller);
    EXPECT_EQ(controller.TimeFormat(), c.result) << c.format;
  }
  TTimeFieldController controller;
  controller.SetTimeFormat("#vTH");
  // A #v token in the format makes the controller accept only digits when editing.
  EXPECT_TRUE(controller.EditOnlyDigits());
  TTimeFieldController source, target;
  source.SetTimeFormat("TM#Fmt1");
  target.SetTimeFormat("TH");
  // Assign takes the format without its #Fmt1 token and does not make the target active.
  target.Assign(&source);
  EXPECT_EQ(target.TimeFormat(), "TM");
  EXPECT_FALSE(target.Active());
}

// ---- the extended fields ----

// A one-row client data set with a field of the class under test.
template <class F> struct OneRow {
  // The field is attached before CreateDataSet, so it becomes the set's persistent field, and the
  // set is left in insert state on one record.
  explicit OneRow(TFieldType type, int size = 0) {
    field = new F(&owner);
    field->SetFieldName("Pole");
    field->SetDataSet(data);
    data->FieldDefs().Add("Pole", type, size);
    data->CreateDataSet();
    data->Append();
  }
  TComponent owner{nullptr};
  TClientDataSet* data = new TClientDataSet(&owner);
  F* field;
};

TEST(ExtendedFields, PublishTheirPropertiesAndOptions) {
  // The counts are the published properties of each class, so adding or removing one changes them.
  EXPECT_EQ(TJStringField::StaticClassInfo().Properties().size(), 36u);
  EXPECT_EQ(TJDateTimeField::StaticClassInfo().Properties().size(), 32u);
  EXPECT_EQ(TJSQLTimeStampField::StaticClassInfo().Properties().size(), 32u);
  EXPECT_EQ(TJFloatField::StaticClassInfo().Properties().size(), 39u);
  EXPECT_EQ(TJFMTBCDField::StaticClassInfo().Properties().size(), 36u);
  EXPECT_EQ(FindClass("TJFloatField"), &TJFloatField::StaticClassInfo()) << "the class registry";
  TJStringField text(nullptr);
  const TPropInfo& gui = GetPropInfo(text, "GUI_Visible");
  // GUI_Visible is stored only after it differs from its default.
  EXPECT_FALSE(gui.IsStored(text));
  text.SetGUI_Visible(false);
  EXPECT_TRUE(gui.IsStored(text));
  TJFloatField number(nullptr);
  // Float fields offer both the time and the calculator interfaces, while string fields do not
  // offer the time one.
  EXPECT_TRUE(Supports<IFieldTimeOptions>(&number));
  EXPECT_TRUE(Supports<IFieldNumericCalculator>(&number));
  EXPECT_FALSE(Supports<IFieldTimeOptions>(&text));
}

TEST(ExtendedFields, AStringPatternShowsTheValueAtEachMark) {
  OneRow<TJStringField> row(ftString, 20);
  const struct {
    const char* pattern;
    const char* value; // null: the field is null
    const char* shown;
  } cases[] = {
      {"[%s]", "abc", "[abc]"}, {"%s/%s", "ab", "ab/ab"}, {"bez", "abc", "abc"},
      {"[%s]", nullptr, "[]"},  {"", "abc", "abc"},
  };
  // Each %s in the pattern shows the value, and a null value shows as nothing. A pattern with no
  // mark, or an empty one, shows the plain value, and Text always stays the plain value.
  for (const auto& c : cases) {
    row.field->SetDisplayFormat(c.pattern);
    if (c.value)
      row.field->SetText(c.value);
    else
      row.field->Clear();
    EXPECT_EQ(row.field->DisplayText(), c.shown) << c.pattern;
    EXPECT_EQ(row.field->Text(), c.value ? c.value : "") << c.pattern;
  }
  // NeverVisible hides the field, and a later format change does not show it again.
  row.field->GetExtOptions()->SetNeverVisible(true);
  row.field->SetDisplayFormat("x%s");
  EXPECT_FALSE(row.field->Visible());
}

TEST(ExtendedFields, DatesShowThroughPolishPatternsAndNullAsEmpty) {
  OneRow<TJDateTimeField> row(ftDateTime);
  row.field->SetDisplayFormat("d MMMMM yyyy");
  EXPECT_EQ(row.field->DisplayText(), "");
  // Five Ms give the month name in the genitive, so March shows as marca; a null date shows as
  // empty.
  row.field->SetAsDateTime(EncodeDate(2026, 3, 5));
  EXPECT_EQ(row.field->DisplayText(), "5 marca 2026");
  OneRow<TJSQLTimeStampField> stamp(ftTimeStamp);
  // A time stamp set as a float reads back unchanged, half a day included.
  stamp.field->SetAsFloat(EncodeDate(2026, 1, 2) + 0.5);
  EXPECT_DOUBLE_EQ(stamp.field->AsFloat(), EncodeDate(2026, 1, 2) + 0.5);
}

TEST(ExtendedFields, ATimeModeFieldShowsAndReadsDurations) {
  OneRow<TJFloatField> row(ftFloat);
  TJFloatField& field = *row.field;
  // Time mode activates the controller with the normalised TH format and shows an empty text for
  // null.
  field.SetTimeMode(true);
  EXPECT_TRUE(field.TimeOptions()->Active());
  EXPECT_EQ(field.TimeOptions()->TimeFormat(), "TH\"\"");
  EXPECT_EQ(field.DisplayText(), "");
  const struct {
    double hours;
    const char *style0, *style1, *style2;
  } shown[] = {
      {2.25, "2 godz.15 min.", "2 h 15 m ", "0.215"},
      {2.5, "2,5  godz.", "2,5  h ", "0.2,5 "},
      {0.5, "30 min.", "30 m ", "0.030"},
      {3, "3 godz.", "3 h ", "0.3"},
      {-1.5, "-1 godz.-30 min.", "-1 h -30 m ", "0.-1-30"},
  };
  // The format is set again for each style, because the #Fmt token in it picks the display style.
  for (const auto& c : shown) {
    field.SetAsFloat(c.hours);
    field.TimeOptions()->SetTimeFormat("TH");
    EXPECT_EQ(field.DisplayText(), c.style0) << c.hours;
    field.TimeOptions()->SetTimeFormat("TH#Fmt1");
    EXPECT_EQ(field.DisplayText(), c.style1) << c.hours;
    field.TimeOptions()->SetTimeFormat("TH#Fmt2");
    EXPECT_EQ(field.DisplayText(), c.style2) << c.hours;
  }
  const struct {
    const char* text;
    double hours, minutes;
  } typed[] = {
      {"1,5", 1.5, 65},   {"90", 90, 90},   {"1h30", 1.5, 90},
      {"1H 30", 1.5, 90}, {"2d", 48, 2880}, {"2 godz 15 min", 2.25, 135},
      {"45m", 0.75, 45},  {"", 0, 0},
  };
  // The same typed text is read once in hours under TH and once in minutes under TM, and an empty
  // text stores 0.
  for (const auto& c : typed) {
    field.TimeOptions()->SetTimeFormat("TH");
    field.SetText(c.text);
    EXPECT_DOUBLE_EQ(field.AsFloat(), c.hours) << c.text;
    field.TimeOptions()->SetTimeFormat("TM");
    field.SetText(c.text);
    EXPECT_DOUBLE_EQ(field.AsFloat(), c.minutes) << c.text;
  }
  // With interval days a day counts 8 hours, so 2d gives 16 rather than 48.
  field.TimeOptions()->SetTimeFormat("TH#pd");
  field.SetText("2d");
  EXPECT_DOUBLE_EQ(field.AsFloat(), 16);
  // A unit that cannot be read raises EConvertError and keeps the previous value.
  EXPECT_THROW(field.SetText("2 kg"), EConvertError);
  EXPECT_DOUBLE_EQ(field.AsFloat(), 16);
  field.Clear();
  EXPECT_EQ(field.Text(), "");
}

TEST(ExtendedFields, ALoadedTimeFormatMovesIntoTheController) {
  TJFloatField field(nullptr);
  field.SetDisplayFormat("\"\"TH");
  // On loading, a time format in DisplayFormat moves into the controller in normalised form,
  // without turning time mode on.
  field.Loaded();
  EXPECT_EQ(field.DisplayFormat(), "");
  EXPECT_EQ(field.TimeOptions()->TimeFormat(), "TH\"\"");
  EXPECT_FALSE(field.TimeMode());
}

TEST(ExtendedFields, TheCalculatorShowsDurationsAndUnitQuantities) {
  OneRow<TJFloatField> row(ftFloat);
  TJFloatField& field = *row.field;
  // Duration letters are accepted until a calculator with another format is set.
  EXPECT_TRUE(field.IsValidChar('h')); // duration keys until the calculator changes
  TNumericFieldCalculator calculator;
  calculator.SetMultiplyFormat(mfDuration);
  // Setting the calculator binds it to this field. It is set again after a format change so the
  // field takes the new format.
  field.SetNumericCalculator(&calculator);
  EXPECT_EQ(field.NumericCalculator()->Field(), &field);
  field.SetAsFloat(0);
  // In duration format both 0 and null show the empty marker text.
  EXPECT_EQ(field.DisplayText(), "(brak)");
  field.Clear();
  EXPECT_EQ(field.DisplayText(), "(brak)");
  field.SetAsFloat(9.5);
  // With an 8-hour day, 9.5 hours shows as 1 day and 1,5 hours, and reading that text back gives
  // 9.5.
  EXPECT_EQ(field.DisplayText(), "1d 1,5 godz ");
  field.SetText("1d 1,5 godz ");
  EXPECT_DOUBLE_EQ(field.AsFloat(), 9.5);

  calculator.SetMultiplyFormat(mfMetr);
  field.SetNumericCalculator(&calculator);
  EXPECT_FALSE(field.IsValidChar('h'));
  field.SetAsFloat(2530);
  // The display groups thousands with a space, while Text keeps the digits together; km is read
  // back at 1000 m, so 2,53 gives 2530.
  EXPECT_EQ(field.DisplayText(), "2 530m");
  EXPECT_EQ(field.Text(), "2530m");
  field.SetText("2,53km");
  EXPECT_DOUBLE_EQ(field.AsFloat(), 2530);
  EXPECT_THROW(field.SetText("2,53 parsek"), EConvertError);
  EXPECT_DOUBLE_EQ(field.AsFloat(), 2530);
  // Unlike the duration format, a null length shows as empty.
  field.Clear();
  EXPECT_EQ(field.DisplayText(), "");
}

TEST(ExtendedFields, ACalculatorOrToolWithoutAFieldLeavesTextsAndStoresNothing) {
  TNumericFieldCalculator calculator;
  calculator.SetMultiplyFormat(mfDuration);
  AnsiString text = "bez zmian";
  // Without a field, GetFieldText leaves the text as it was and SetFieldText stores nothing and
  // does not raise.
  calculator.GetFieldText(text, true);
  EXPECT_EQ(text, "bez zmian");
  EXPECT_NO_THROW(calculator.SetFieldText("2 godz"));
  // The duration tool is bound back to the calculator that created it.
  TTimeFmtToolField& tool = static_cast<TTimeFmtToolField&>(*calculator.DurationTool());
  EXPECT_EQ(tool.Calculator(), &calculator);
  EXPECT_EQ(tool.ParseDuration("1d"), Currency::FromRaw(80000)); // a work day of 8 hours
  EXPECT_EQ(tool.FormatDuration(true, Currency{}), "(brak)");

  OneRow<TJFloatField> row(ftFloat);
  calculator.SetMultiplyFormat(mfDuration);
  row.field->SetNumericCalculator(&calculator);
  row.field->SetAsFloat(3);
  // An unreadable text raises and keeps 3, while an empty text stores 0 rather than null.
  EXPECT_THROW(row.field->SetText("3 parseki"), EConvertError);
  EXPECT_DOUBLE_EQ(row.field->AsFloat(), 3);
  row.field->SetText("");
  EXPECT_DOUBLE_EQ(row.field->AsFloat(), 0);
  EXPECT_FALSE(row.field->IsNull());
}

// ---- the object text ----

TEST(FieldDefsObjectText, ACollectionComesBackEqualWithTheStreamsOwnEffects) {
  // A collection written as object text and read into a new data set comes back equal, apart from
  // what the reading itself changes.
  TComponent owner(nullptr);
  auto* data = new TJSQLClientDataSet(&owner);
  data->SetName("cdsTowary");
  TFieldDefsCollection& defs = *data->FieldDefsCollection();
  TFieldDefsItem* name = defs.Add();
  name->FieldName = "Nazwa";
  name->SetDataType(ftString);
  // Size 0 is written, and it reads back as the type's default of 20.
  name->Size = 0;
  name->SetDisplayLabel("Kt'óra"_a);
  name->ExtOptions()->SetNeverVisible(true);
  name->EditorOptions()->ComboItems()->Add("a");
  name->EditorOptions()->EditorProps = epComboBox;
  TFieldDefsItem* time = defs.Add();
  time->FieldName = "Czas";
  time->SetDataType(ftFloat);
  time->DisplayFormat.clear();
  time->SetVisible(false);
  time->Tag = 5;
  time->TimeOptions()->SetTimeFormat("TM\"\"");
  time->TimeOptions()->SetActive(true);
  time->NumericCalculator()->SetMultiplyFormat(mfMetr);
  time->SummaryOptions()->AggActive = true;
  time->SummaryOptions()->FooterKind = jskAverage;
  // NoExists is set to show that it is not written, since it reads back as 0.
  time->NoExists = 1;

  const AnsiString text = ComponentToText(data, false, "", "");
  auto* back = new TJSQLClientDataSet(&owner);
  TextToComponent(text, "", back);
  TFieldDefsCollection& read = *back->FieldDefsCollection();
  ASSERT_EQ(read.Count(), 2);
  const TFieldDefsItem& n = *read.Items(0);
  EXPECT_EQ(n.FieldName, "Nazwa");
  EXPECT_EQ(n.Size, 20); // size 0 reads back as the type's
  EXPECT_EQ(n.DisplayLabel(), "Która"_a);
  EXPECT_TRUE(n.ExtOptions()->NeverVisible());
  EXPECT_EQ(n.EditorOptions()->ComboItems()->Count(), 1);
  EXPECT_EQ(n.EditorOptions()->EditorProps, epComboBox);
  const TFieldDefsItem& t = *read.Items(1);
  // The cleared float format reads back as the type's default.
  EXPECT_EQ(t.DisplayFormat, "###,##0.00;-###,##0.00;\"\""); // the float's default came back
  EXPECT_FALSE(t.Visible());
  EXPECT_EQ(t.Tag, 5);
  EXPECT_EQ(t.TimeOptions()->TimeFormat(), "TM\"\"");
  EXPECT_TRUE(t.TimeOptions()->Active());
  EXPECT_EQ(t.NumericCalculator()->MultiplyFormat(), mfMetr);
  EXPECT_EQ(t.SummaryOptions()->FooterKind, jskAverage);
  EXPECT_EQ(t.NoExists, 0); // never stored

  AnsiString damaged = text;
  // The text is cut where the second item begins, leaving it unfinished, and reading it raises.
  damaged.resize(damaged.find("Czas"));
  auto* broken = new TJSQLClientDataSet(&owner);
  EXPECT_THROW(TextToComponent(damaged, "", broken), Exception);
}

} // namespace
