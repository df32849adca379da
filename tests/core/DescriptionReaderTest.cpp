/*
 * Feeds form descriptions to ReadDescription and checks the resulting component tree, the exact
 * error text and the order of the loading steps. Good and bad texts sit in two tables that drive
 * parameterized tests, and Tree flattens a result into one line so that a whole object graph
 * compares as a string. The probe classes record what happens to them in their own settings and in
 * one shared event log, which the fixture empties before each test. The single tests after the
 * tables cover event order, factories, field and event binding, and errors raised while loading.
 */
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "platform/core/DescriptionReader.h"

namespace qv::test {
namespace {

// "Name:Class<parent>{setting,...}" for the root and each component it owns, in creation order.
std::string Tree(const TComponent& root) {
    // Describes one component. A parent is shown only when there is one, so the root has no angle
    // brackets, and a component that is not a TProbe shows just its name and class.
    const auto one = [](const TComponent& c) {
        std::string text = c.Name() + ":" + c.ClassName();
        if (const auto* probe = dynamic_cast<const TProbe*>(&c)) {
            if (probe->parent != nullptr) {
                text += "<" + probe->parent->Name() + ">";
            }
            text += "{" + Join(probe->settings, ",") + "}";
        }
        return text;
    };
    std::string text = one(root);
    // One flat loop is enough, because the root owns nested objects too; the nesting shows only in
    // the parent names.
    for (int i = 0; i < root.ComponentCount(); ++i) {
        text += " " + one(root.Component(i));
    }
    return text;
}

class DescriptionReaderTest : public ::testing::Test {
  protected:
    // Runs before each test, so registering the probe classes has to bear repetition within one
    // process. The log is shared by all probes, and entries left from an earlier test would spoil
    // the comparisons of the whole log.
    void SetUp() override {
        RegisterProbeClasses();
        EventLog().clear();
    }
};

// One text that must be read without error. The name becomes part of the test's name, so it has to
// be unique in the table and made of letters and digits. The tree is what Tree must return, with
// the settings in the order they were applied, not the order they were written.
struct GoodCase {
    std::string name;
    std::string text;
    std::string tree;
};

// A root with panels nested in each other down to `depth` objects, the root included, each object
// on a line of its own; and the tree it reads into.
std::string NestedPanels(int depth) {
    std::string text = "object R: TProbeRoot\n";
    for (int level = 2; level <= depth; ++level) {
        text += "object P" + std::to_string(level) + ": TProbePanel\n";
    }
    // Starts at 1 where the loop above starts at 2, because the root needs its "end" as well.
    for (int level = 1; level <= depth; ++level) {
        text += "end\n";
    }
    return text;
}
// For depth 3 this gives "R:TProbeRoot{} P2:TProbePanel<R>{} P3:TProbePanel<P2>{}".
std::string NestedPanelsTree(int depth) {
    std::string tree = "R:TProbeRoot{}";
    for (int level = 2; level <= depth; ++level) {
        // Level 2 hangs from the root, which is called R and not P1; deeper panels hang from the
        // one a level above.
        tree += " P" + std::to_string(level) + ":TProbePanel<" +
                (level == 2 ? std::string("R") : "P" + std::to_string(level - 1)) + ">{}";
    }
    return tree;
}

// GoogleTest finds this function through the namespace of its argument, so it must stay beside
// GoodCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const GoodCase& c, std::ostream* os) {
    *os << c.name;
}

// Mask shows as a number with one bit for each member in declared order: nbFirst is 1, nbPrior 2
// and nbNext 4, so [nbFirst, nbNext] gives 5. A property written several times is applied each
// time, which lets StringForms test many spellings of Caption in one object. References are listed
// after plain values even when written before them, as with DataSource and VisibleButtons of
// Button1, because they are resolved once the whole text is read. The last case sits exactly on
// the limit of 256 levels.
const GoodCase kGoodCases[] = {
    {"EmptyRoot", "object Root1: TProbeRoot end", "Root1:TProbeRoot{}"},
    {"ScalarKinds",
     R"(object Root1: TProbeRoot
          Left = 192
          Width = -11
          Caption = 'Quelvar ADO'
          Color = clBtnFace
          Mask = [nbFirst, nbNext]
          Tag = +7
        end)",
     "Root1:TProbeRoot{Left=192,Width=-11,Caption=Quelvar ADO,Color=clBtnFace,Mask=5,Tag=7}"},
    {"NestedPropertiesAndEmptySet",
     "object Root1: TProbeRoot\n Font.Name = 'MS Sans Serif'\n Font.Height = -11\n Mask = []\nend",
     "Root1:TProbeRoot{Font.Name=MS Sans Serif,Font.Height=-11,Mask=0}"},
    {"StringForms",
     R"(object Root1: TProbeRoot
          Caption = 'it''s'
          Caption = 'Encerrar a aplica'#231#227'o?'
          Caption = #$E7'a'#128512
          Caption = 'Provider=X;' +
            'Data Source=C:\dir\f.mdb'
          Caption = 'Sa'#237'da em portugu'#234's: j'#225' '
          Caption = 'ação ✓'
          Caption = ''
        end)",
     "Root1:TProbeRoot{Caption=it's,Caption=Encerrar a aplicação?,Caption=ça😀,"
     "Caption=Provider=X;Data Source=C:\\dir\\f.mdb,Caption=Saída em português: já ,"
     "Caption=ação ✓,Caption=}"},
    {"CommentsKeywordCaseAndBlankForms",
     "\xEF\xBB\xBF// a form\nOBJECT Root1 : tproberoot // the root\n\tcaption='a//b' //x\n"
     "  Object B1:TProbeButton Left=1 END\nEnd\n\n// trailing comment\n",
     "Root1:TProbeRoot{Caption=a//b} B1:TProbeButton<Root1>{Left=1}"},
    {"NestedObjectsAreOwnedByTheRootAndParentedByTheirBlock",
     R"(object Root1: TProbeRoot
          object Panel1: TProbePanel
            Left = 1
            object Button1: TProbeButton
              Left = 2
            end
          end
          object Button2: TProbeButton
          end
        end)",
     "Root1:TProbeRoot{} Panel1:TProbePanel<Root1>{Left=1} Button1:TProbeButton<Panel1>{Left=2} "
     "Button2:TProbeButton<Root1>{}"},
    {"ReferenceToItsOwnKind",
     "object R: TProbeRoot\n object P1: TProbePanel Buddy = P2 end\n"
     " object P2: TProbePanel Buddy = P1 end\nend",
     "R:TProbeRoot{} P1:TProbePanel<R>{Buddy=P2} P2:TProbePanel<R>{Buddy=P1}"},
    {"ReferencesResolveForwardAndIgnoreCase",
     R"(object Root1: TProbeRoot
          object Button1: TProbeButton
            DataSource = SOURCE1
            VisibleButtons = [nbprior, nbFirst]
          end
          object Source1: TProbeSource
            DataSet = Table1
          end
          object Table1: TProbeTable
            TableName = 'Shippers'
            CursorType = ctStatic
            Active = True
          end
        end)",
     "Root1:TProbeRoot{} Button1:TProbeButton<Root1>{VisibleButtons=nbFirst,nbPrior,"
     "DataSource=Source1} Source1:TProbeSource<Root1>{DataSet=Table1} "
     "Table1:TProbeTable<Root1>{TableName=Shippers,CursorType=4,Active=True}"},
    {"NestingAtTheDepthLimit", NestedPanels(256), NestedPanelsTree(256)},
};

// Takes SetUp from the fixture and GetParam from the GoogleTest interface, so the shared
// preparation runs before each case of the table.
class GoodDescriptions : public DescriptionReaderTest,
                         public ::testing::WithParamInterface<GoodCase> {};

TEST_P(GoodDescriptions, BuildTheExpectedTree) {
    TProbeRoot root;
    ReadDescription(root, GetParam().text, "good.form");
    EXPECT_EQ(Tree(root), GetParam().tree);
    for (int i = 0; i < root.ComponentCount(); ++i) {
        EXPECT_FALSE(root.Component(i).IsLoading()) << root.Component(i).Name();
        // Exactly one call: a missed component would show 0, and one reached both through its
        // parent and through the root would show 2. The cast to a reference throws, and so fails
        // the test, if a component is not a TProbe.
        EXPECT_EQ(dynamic_cast<TProbe&>(root.Component(i)).loadedCalls, 1);
    }
    EXPECT_FALSE(root.IsLoading());
    EXPECT_EQ(root.loadedCalls, 1);
}

// The last argument names each test after its case instead of its index, as in
// Reader/GoodDescriptions.BuildTheExpectedTree/EmptyRoot, so inserting a case does not rename the
// others.
INSTANTIATE_TEST_SUITE_P(Reader, GoodDescriptions, ::testing::ValuesIn(kGoodCases),
                         [](const auto& info) { return info.param.name; });

// One text that must be refused. The message is compared in full, so a change to the wording or to
// a position in the reader has to be matched here.
struct BadCase {
    std::string name;
    std::string text;
    // Starts with the source name, line and column, both counted from 1. Columns count characters,
    // not bytes: in "  Caption = 'ç' @" the stray sign is at column 17, though the two-byte letter
    // before it makes it the 18th byte.
    std::string message;  // the whole message of the EReadError
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

// Each text is read into a TProbeRoot, or into a TProbeForm when it starts with "object Form1".
const BadCase kBadCases[] = {
    {"UnknownClass", "object R: TProbeRoot\n  object X1: TNothing\n  end\nend",
     "bad.form:2:14: Class TNothing of X1 is not registered"},
    {"ClassWithoutFactory", "object R: TProbeRoot\n  object X1: TAbstractProbe\n  end\nend",
     "bad.form:2:14: Class TAbstractProbe of X1 cannot be made from a description"},
    {"RootClassMismatch", "object R: TProbeButton\nend",
     "bad.form:1:11: The description is of class TProbeButton, but it is read into a TProbeRoot"},
    {"UnknownProperty",
     "object R: TProbeRoot\n  object T1: TProbeTable\n    Colour = 1\n  end\nend",
     "bad.form:3:5: Property Colour does not exist in T1 (TProbeTable)"},
    {"UnknownNestedProperty", "object R: TProbeRoot\n  Font.Size = 8\nend",
     "bad.form:2:3: Property Font.Size does not exist in R (TProbeRoot)"},
    {"StringForInteger", "object R: TProbeRoot\n  Left = '192'\nend",
     "bad.form:2:10: Invalid value '192' for property Left of R (TProbeRoot): an integer is "
     "expected"},
    {"IdentifierForBoolean",
     "object R: TProbeRoot\n object T: TProbeTable\n  Active = Yes\n end\nend",
     "bad.form:3:12: Invalid value Yes for property Active of T (TProbeTable): True or False is "
     "expected"},
    {"IntegerForString", "object R: TProbeRoot\n  Caption = 5\nend",
     "bad.form:2:13: Invalid value 5 for property Caption of R (TProbeRoot): a string in quotes "
     "is expected"},
    {"UnknownEnumValue", "object R: TProbeRoot\n  Color = clRed\nend",
     "bad.form:2:11: Invalid value clRed for property Color of R (TProbeRoot): one of clBtnFace, "
     "clWindow is expected"},
    {"UnknownSetMember", "object R: TProbeRoot\n  Mask = [nbFirst, nbRefresh]\nend",
     "bad.form:2:10: Invalid value [nbFirst, nbRefresh] for property Mask of R (TProbeRoot): a "
     "set of nbFirst, nbPrior, nbNext is expected"},
    {"IntegerOutOfSetterRange", "object R: TProbeRoot\n  Width = 40000\nend",
     "bad.form:2:11: Cannot set property Width of R (TProbeRoot) to 40000: Value 40000 is out of "
     "range"},
    {"ReferenceToABaseClassObject",
     "object R: TProbeRoot\n object P1: TProbePanel Buddy = B1 end\n"
     " object B1: TProbeButton end\nend",
     "bad.form:2:33: Property Buddy of P1 (TProbePanel) needs a TProbePanel, but B1 is a "
     "TProbeButton"},
    {"MissingComponent",
     "object R: TProbeRoot\n  object S: TProbeSource\n    DataSet = Table9\n  end\nend",
     "bad.form:3:15: Component Table9 for property DataSet of S (TProbeSource) does not exist"},
    {"ReferenceOfWrongClass",
     "object R: TProbeRoot\n  object B: TProbeButton\n    DataSource = B2\n  end\n"
     "  object B2: TProbeButton\n  end\nend",
     "bad.form:3:18: Property DataSource of B (TProbeButton) needs a TProbeSource, but B2 is a "
     "TProbeButton"},
    {"UnknownMethod",
     "object R: TProbeRoot\n  object B: TProbeButton\n    OnClick = Button9Click\n  end\nend",
     "bad.form:3:15: Method Button9Click for event OnClick of B (TProbeButton) does not exist in "
     "TProbeRoot"},
    {"StringForEvent", "object R: TProbeRoot\n  OnClick = 'Clicked'\nend",
     "bad.form:2:13: Invalid value 'Clicked' for property OnClick of R (TProbeRoot): a method "
     "name is expected"},
    {"DuplicateName",
     "object R: TProbeRoot\n  object B1: TProbeButton\n  end\n  object b1: TProbeButton\n  "
     "end\nend",
     "bad.form:4:10: Duplicate component name b1: another component has it"},
    {"ChildNamedLikeTheRoot", "object R: TProbeRoot\n  object R: TProbeButton\n  end\nend",
     "bad.form:2:10: Duplicate component name R: another component has it"},
    {"MissingEnd", "object R: TProbeRoot\n  object B: TProbeButton\n  Left = 1\nend\n",
     "bad.form:5:1: Missing 'end' of object R (TProbeRoot, line 1)"},
    {"MissingEndOfEmptyText", "",
     "bad.form:1:1: 'object' expected at the start of the "
     "description, found the end of the text"},
    {"TrailingText", "object R: TProbeRoot\nend\nend",
     "bad.form:3:1: Unexpected 'end' after the final 'end' of R"},
    {"SecondRootObject", "object R: TProbeRoot\nend object S: TProbeRoot end",
     "bad.form:2:5: Unexpected 'object' after the final 'end' of R"},
    {"UnterminatedString", "object R: TProbeRoot\n  Caption = 'Sair\nend",
     "bad.form:2:13: Unterminated string: the closing quote is missing on this line"},
    {"UnterminatedStringAtEndOfText", "object R: TProbeRoot\n  Caption = 'it''",
     "bad.form:2:13: Unterminated string: the closing quote is missing on this line"},
    {"CharacterCodeWithoutDigits", "object R: TProbeRoot\n  Caption = 'a'#'b'\nend",
     "bad.form:2:16: Character code expected after '#'"},
    {"CharacterCodeTooLarge", "object R: TProbeRoot\n  Caption = #1114112\nend",
     "bad.form:2:13: Character code is above the largest code point (#1114111)"},
    {"CharacterCodeSurrogate", "object R: TProbeRoot\n  Caption = #$D800\nend",
     "bad.form:2:13: Character code #55296 is not a character"},
    {"InvalidUtf8InString", "object R: TProbeRoot\n  Caption = '\xC3\xA7\xC3('\nend",
     "bad.form:2:15: Invalid UTF-8 byte in a string"},
    {"PlusWithoutString", "object R: TProbeRoot\n  Caption = 'a' + Left\nend",
     "bad.form:2:19: String expected after '+', found 'Left'"},
    {"NumberRunningIntoLetters", "object R: TProbeRoot\n  Left = 12px\nend",
     "bad.form:2:10: Invalid number: a letter follows the digits 12"},
    {"NumberTooLarge", "object R: TProbeRoot\n  Left = 9223372036854775808\nend",
     "bad.form:2:10: Number 9223372036854775808 is too large"},
    {"MissingEquals", "object R: TProbeRoot\n  Left 192\nend",
     "bad.form:2:8: '=' after the property name Left expected, found the number 192"},
    {"MissingValue", "object R: TProbeRoot\n  Left =\nend",
     "bad.form:3:1: Value expected, found 'end'"},
    {"MissingColon", "object R TProbeRoot\nend",
     "bad.form:1:10: ':' after the object name R expected, found 'TProbeRoot'"},
    {"UnclosedSet", "object R: TProbeRoot\n  Mask = [nbFirst nbPrior]\nend",
     "bad.form:2:19: ',' or ']' in a set expected, found 'nbPrior'"},
    {"StrayCharacterWithPositionInCharacters", "object R: TProbeRoot\n  Caption = 'ç' @\nend",
     "bad.form:2:17: Unexpected character '@'"},
    {"PropertyAfterNestedObject",
     "object R: TProbeRoot\n  object B: TProbeButton\n  end\n  Left = 1\nend",
     "bad.form:4:3: Property Left of R must come before its nested objects"},
    {"FieldWithoutComponent",
     "object Form1: TProbeForm\n  object Table1: TProbeTable\n  end\n"
     "  object Source1: TProbeSource\n  end\nend",
     "bad.form:1:1: Field Button1 of TProbeForm has no component of that name in the "
     "description"},
    {"FieldOfWrongClass",
     "object Form1: TProbeForm\n  object Table1: TProbeTable\n  end\n"
     "  object Source1: TProbeButton\n  end\n  object Button1: TProbeButton\n  end\nend",
     "bad.form:4:19: Field Source1 of TProbeForm is a TProbeSource, but component Source1 is a "
     "TProbeButton"},
    {"NestingOneBeyondTheDepthLimit", NestedPanels(257),
     "bad.form:257:1: Objects are nested too deeply: an object inside P256 would be at level 257, "
     "and at most 256 are allowed"},
    // Far deeper than the stack could follow: refused at the same place, not a crash.
    {"NestingAHundredThousandDeep", NestedPanels(100000),
     "bad.form:257:1: Objects are nested too deeply: an object inside P256 would be at level 257, "
     "and at most 256 are allowed"},
};

class BadDescriptions : public DescriptionReaderTest,
                        public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadDescriptions, FailWithPositionedReadError) {
    const std::string text = GetParam().text;
    // The cases about published fields need a class that has such fields, so their texts start
    // with "object Form1" and are read into a TProbeForm. A new case with that beginning gets the
    // form too, and its components then have to satisfy the form's fields.
    std::unique_ptr<TProbeRoot> root = text.starts_with("object Form1")
                                           ? std::make_unique<TProbeForm>()
                                           : std::make_unique<TProbeRoot>();
    try {
        ReadDescription(*root, text, "bad.form");
        // FAIL returns from the test, so the checks after the try block run only when the expected
        // error was caught. The tree in the message shows what the reader accepted.
        FAIL() << "no error; read " << Tree(*root);
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), GetParam().message);
        EXPECT_STREQ(e.ClassName(), "EReadError");
    }
    // A faulty description never reaches the end of loading: nothing acts on its settings.
    EXPECT_EQ(root->loadedCalls, 0);
    // Components made before the fault was met may still belong to the root, so those are checked
    // as well; with none left the loop does nothing.
    for (int i = 0; i < root->ComponentCount(); ++i) {
        EXPECT_EQ(dynamic_cast<TProbe&>(root->Component(i)).loadedCalls, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Reader, BadDescriptions, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return info.param.name; });

// The unclosed string is on the last line, after a complete object B. A reader that created
// objects while still parsing would leave B behind, so this holds it to checking the syntax of the
// whole text first.
TEST_F(DescriptionReaderTest, ASyntaxFaultCreatesNothing) {
    TProbeRoot root;
    EXPECT_THROW(ReadDescription(root,
                                 "object R: TProbeRoot\n object B: TProbeButton\n end\n"
                                 " Caption = 'x",
                                 "f"),
                 EReadError);
    EXPECT_EQ(root.ComponentCount(), 0);
    // The root exists before the call, so it could have been changed even with no component made;
    // it must be untouched too.
    EXPECT_TRUE(root.settings.empty());
}

// The table comes first, as in the real form: it must still open only after every component,
// the form included, has ended loading.
constexpr const char* kForm = R"(object Form1: TProbeForm
  Caption = 'Form'
  object Table1: TProbeTable
    Active = True
  end
  object Button1: TProbeButton
    DataSource = Source1
    OnClick = Button1Click
  end
  object Source1: TProbeSource
    DataSet = Table1
  end
end)";

// Button1 names Source1, which comes later in the text, so its reference cannot be set while the
// objects are being made. The expected log therefore has separate passes: parents and plain values
// in text order, then references and events, then the loaded calls in creation order with the form
// last. Table1 gets Active=True early but opens only at the very end.
TEST_F(DescriptionReaderTest, LoadsInOrderCreateSetResolveLoadedWithTheRootLastThenOpen) {
    TProbeForm form;
    ReadDescription(form, kForm, "form.form");
    // The whole log is compared as one string joined with semicolons, so an extra, missing or
    // repeated step fails the test just as a wrong order does.
    EXPECT_EQ(Join(EventLog()),
              "set Form1.Caption=Form;"
              "parent Table1<-Form1;set Table1.Active=True;"
              "parent Button1<-Form1;parent Source1<-Form1;"
              // references and events only once everything is read
              "set Button1.DataSource=Source1;set Button1.OnClick;set Source1.DataSet=Table1;"
              "loaded Table1;loaded Button1;loaded Source1;loaded Form1;open Table1");
}

// Separates the object a component is written in from its owner. Button1 is found through the
// root, which owns it, but its factory must have been given Panel1.
TEST_F(DescriptionReaderTest, FactoriesAreToldTheObjectTheirDescriptionIsWrittenIn) {
    TProbeRoot root;
    ReadDescription(root, R"(object Root1: TProbeRoot
  object Panel1: TProbePanel
    object Button1: TProbeButton end
  end
  object Button2: TProbeButton end
  object Table1: TProbeTable end
end)",
                    "good.form");
    const auto madeIn = [&root](const char* name) {
        // The cast also serves for Panel1, because TProbePanel derives from TProbeButton; for a
        // component of an unrelated class it would throw.
        return dynamic_cast<TProbeButton&>(*root.FindComponent(name)).madeIn;
    };
    EXPECT_EQ(madeIn("Panel1"), &root);
    EXPECT_EQ(madeIn("Button1"), root.FindComponent("Panel1"));
    EXPECT_EQ(madeIn("Button2"), &root);
    // A class with a default constructor only is made with it.
    EXPECT_NE(dynamic_cast<TProbeTable*>(root.FindComponent("Table1")), nullptr);
}

TEST_F(DescriptionReaderTest, BindsPublishedFieldsAndEventsToTheFormsMethods) {
    TProbeForm form;
    ReadDescription(form, kForm, "form.form");
    // An assertion that stops the test, since the field is dereferenced further down and a null
    // there would crash the whole test program.
    ASSERT_NE(form.Button1, nullptr);
    EXPECT_EQ(form.Button1, form.FindComponent("Button1"));
    EXPECT_EQ(form.Source1, form.FindComponent("Source1"));
    EXPECT_EQ(form.Table1, form.FindComponent("Table1"));
    EXPECT_EQ(form.Button1->source, form.Source1);
    EXPECT_EQ(form.Source1->dataSet, form.Table1);

    // Drops the entries written while loading, so that the log afterwards holds the click alone.
    EventLog().clear();
    ASSERT_TRUE(form.Button1->onClick);
    // Calls the handler as a click would, with the button as sender; the entry in the log proves
    // both that the form's method was reached and that the sender was passed on.
    form.Button1->onClick(form.Button1);
    EXPECT_EQ(Join(EventLog()), "Button1Click from Button1");
}

// The event belongs to the button, but the method is looked up in the class of the root being
// read. The name is written in lower case and the button is the only component, hence index 0.
TEST_F(DescriptionReaderTest, InheritedMethodsAreFoundToo) {
    TProbeRoot root;
    ReadDescription(
        root, "object R: TProbeRoot\n object B: TProbeButton OnClick = clicked end\nend", "f");
    EventLog().clear();
    dynamic_cast<TProbeButton&>(root.Component(0)).onClick(&root.Component(0));
    EXPECT_EQ(Join(EventLog()), "clicked B");
}

// The table opens after loading has ended, when no place in the text is to blame, so its error
// must arrive with its own class and message. This differs from an error raised by a property
// setter, which the reader reports as an EReadError with a position, as the case
// IntegerOutOfSetterRange expects.
TEST_F(DescriptionReaderTest, AnErrorRaisedWhileLoadingPassesUnwrapped) {
    TProbeRoot root;
    try {
        ReadDescription(root,
                        "object R: TProbeRoot\n object T: TProbeTable\n  TableName = 'missing'\n"
                        "  Active = True\n end\nend",
                        "f");
        FAIL() << "no error";
    } catch (const EReadError& e) {
        // Caught separately so that a wrapped error fails with its text, instead of ending the
        // test as an unexpected exception.
        FAIL() << "wrapped: " << e.Message();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Table missing not found");
        EXPECT_STREQ(e.ClassName(), "EDatabaseError");
    }
}

}  // namespace
}  // namespace qv::test
