// The evaluator module, the engine, the text, variable and DIESEL
// evaluators, and DIESEL itself.

#include <thread>

#include "database/core/QeDbDatabase.h"
#include "database/layouts/QeDbFieldLayoutService.h"
#include "database/layouts/QeDbHyperlink.h"
#include "database/text/fields/QeFieldLayoutAccess.h"
#include "database/text/evaluators/QeDiesel.h"
#include "kernel/QeTimeStamp.h"
#include "tests/database/text/FieldsTestSupport.h"

namespace {

// Checks field evaluation from the registry of loaders down to DIESEL expressions. evaluated()
// compiles code into a new field, evaluates it and leaves the outcome in lastStatus and lastField,
// which therefore describe the latest call only. HyperlinkFields builds on this, installs the
// layouts access for each test and puts the previous one back afterwards. The Diesel tests bypass
// fields and call dieselEvaluate with a service of fixed answers or with a null database.
class FieldEvaluators : public FieldTest {
protected:
  // Compiles and evaluates; the field's text afterwards.
  QeString evaluated(const QeString& code, int flags = 0, int contextFlags = 0) {
    QeDbFieldPtr f = addField(code, flags);
    lastStatus = qeFieldEvaluate(f.get(), contextFlags);
    lastField = f;
    return f->getFieldCode(FieldCodeFlags::kFcValueText);
  }
  int lastStatus = 0;
  QeDbFieldPtr lastField;
};

TEST_F(FieldEvaluators, ModuleRegistersItsLoaderOnceAndFindsEvaluators) {
  QeFdFieldEngine* engine = getFieldEngine();
  ASSERT_TRUE(engine);
  ASSERT_EQ(engine->loaderCount(), 1);
  QeFdFieldEvaluatorLoader* loader = engine->loader(0);
  // Registering the same loader again must change nothing, so the count stays 1 and index 1 is
  // still out of range and gives null.
  engine->registerLoader(loader);
  EXPECT_EQ(engine->loaderCount(), 1);
  EXPECT_EQ(engine->loader(1), nullptr);
  // The lookup ignores case: acvar finds the evaluator whose own id is AcVar.
  QeFdFieldEvaluator* var = engine->findEvaluator(u"acvar");
  ASSERT_TRUE(var);
  EXPECT_EQ(var->ownId(), QeString(u"AcVar"));
  // The versioned name leads to a separate evaluator object that nevertheless reports the same own
  // id.
  QeFdFieldEvaluator* legacy = engine->findEvaluator(u"AcVar.16.2");
  ASSERT_TRUE(legacy);
  EXPECT_NE(legacy, var);
  EXPECT_EQ(legacy->ownId(), QeString(u"AcVar"));
  EXPECT_FALSE(engine->findEvaluator(u"AcNone"));
  engine->unregisterLoader(loader);
  EXPECT_FALSE(engine->findEvaluator(u"AcVar"));
  // Put back for the tests that follow, which need the evaluators this loader supplies.
  engine->registerLoader(loader);

  // Claims go by the exact markers.
  QeDbFieldPtr f = addField();
  // Set directly on the implementation object, so nothing is compiled and only the claim is
  // tested. The code also mentions AcDiesel, yet the text evaluator gets it.
  f->fieldImpl()->fieldCode = u"%<\\AcDiesel$(+,1,2)>% %<\\FldIdx 0>%";
  QeString id;
  EXPECT_EQ(engine->findEvaluatorForField(f.get(), id), engine->findEvaluator(u"_text"));
  EXPECT_EQ(id, QeString(u"_text"));
  // The underscore decides: this spelling, which setFieldCode takes for child fields in the next
  // test, is claimed by no evaluator when it stands in the raw code.
  f->fieldImpl()->fieldCode = u"%<\\_FldIdx 0>%";
  EXPECT_FALSE(engine->findEvaluatorForField(f.get(), id));
}

TEST_F(FieldEvaluators, VariablesDieselAndTextFieldsEvaluate) {
  // This one value is read back by three routes: the AcVar field, the DIESEL getvar call and the
  // second child of the text field.
  db->headerUnits().luprec = 3;
  EXPECT_EQ(evaluated(u"\\AcVar LUPREC"), QeString(u"3"));
  EXPECT_EQ(lastStatus, QeFieldStatus::kSuccess);
  EXPECT_EQ(evaluated(u"\\AcVar luprec"), QeString(u"3"));

  EXPECT_EQ(evaluated(u"\\AcDiesel $(+,1,2)"), QeString(u"3"));
  EXPECT_EQ(evaluated(u"\\AcDiesel $(getvar,LUPREC)"), QeString(u"3"));
  EXPECT_EQ(evaluated(u"\\AcDiesel "), QeString(u"----"));  // empty output, nothing to show

  // An unknown name is an error with a message, unlike the known names below, which succeed
  // without a value.
  evaluated(u"\\AcVar NoSuchVariable");
  EXPECT_EQ(lastStatus, QeFieldStatus::kOtherError);
  EXPECT_EQ(lastField->errorMessage(), QeString(u"Variable not supported"));

  // Known names evaluate even without a value.
  for (const char16_t* name : {u"\\AcVar CustomDP.Missing", u"\\AcVar plotdate"}) {
    evaluated(name);
    EXPECT_EQ(lastStatus, QeFieldStatus::kSuccess) << QeString(name).toUtf8() << " " << lastField->errorMessage().toUtf8();
  }

  // A malformed hyperlink fails to compile.
  QeDbFieldPtr link = addField(u"\\AcVar \\href \"a#b\"");
  EXPECT_EQ(link->evaluationStatus(), QeFieldStatus::kSyntaxError);

  // A text field: its children first, then their texts in its own.
  QeDbFieldPtr parent = addField();
  QeDbFieldPtr a = QeDbField::createObject();
  QeDbFieldPtr b = QeDbField::createObject();
  // The position in this vector is the index used in the parent's code: _FldIdx 0 is a and _FldIdx
  // 1 is b.
  std::vector<QeDbField*> children{a.get(), b.get()};
  parent->setFieldCode(u"%<\\_FldIdx 0>% + %<\\_FldIdx 1>%", FieldCodeFlags::kFcCompositeText, &children);
  a->setFieldCode(u"\\AcDiesel $(*,2,3)");
  b->setFieldCode(u"\\AcVar LUPREC");
  // Both children are let go before the evaluation, which reaches them through the parent. They
  // give 2 * 3 = 6 and the LUPREC value 3, hence the text "6 + 3".
  a.release();
  b.release();
  EXPECT_EQ(qeFieldEvaluate(parent.get()), QeFieldStatus::kSuccess);
  EXPECT_EQ(parent->getFieldCode(FieldCodeFlags::kFcValueText), QeString(u"6 + 3"));
}

// The user's name, or the failure said: an empty name would pass for it.
TEST_F(FieldEvaluators, LoginIsTheUsersNameOrAFailureSaidSo) {
  // The destructor brings back the normal lookup however the test ends, so the replacement does
  // not reach later tests.
  struct Restore {
    ~Restore() { qeFieldSetLoginLookup(nullptr); }
  } restore;
  qeFieldSetLoginLookup([](QeString& name, int&) {
    name = u"Jane Doe";
    return true;
  });
  EXPECT_EQ(evaluated(u"\\AcVar Login"), QeString(u"Jane Doe"));
  EXPECT_EQ(lastStatus, QeFieldStatus::kSuccess);

  qeFieldSetLoginLookup([](QeString&, int& error) {
    // Any number would do; it has to arrive unchanged as the field's error code.
    error = 13;
    return false;
  });
  evaluated(u"\\AcVar Login");
  EXPECT_EQ(lastStatus, QeFieldStatus::kOtherError);
  EXPECT_EQ(lastField->errorCode(), 13);
  EXPECT_EQ(lastField->errorMessage(), QeString(u"User name not obtained"));
  QeFieldValue value;
  // After a failure the field must not offer a value, or a caller could take it for a name.
  EXPECT_NE(lastField->getValue(value), 0);

  // The account this runs under has a name.
  qeFieldSetLoginLookup(nullptr);
  EXPECT_FALSE(evaluated(u"\\AcVar Login").isEmpty());
  EXPECT_EQ(lastStatus, QeFieldStatus::kSuccess) << lastField->errorMessage().toUtf8();
}

TEST_F(FieldEvaluators, DateFieldShowsTheClockDateInEveryZone) {
  // The local clock says 1 March 2024, 23:30.
  QeTimeStamp::setLocalNowFunc([](QeTimeStamp& stamp) {
    stamp.setDate(3, 1, 2024);
    stamp.setTime(23, 30, 0, 0);
  });
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
    ZoneScope scope(zone);
    EXPECT_EQ(evaluated(u"\\AcVar Date \\f \"dd.MM.yyyy HH:mm\"").toUtf8(), "01.03.2024 23:30") << zone;
    // TIME gives the current time as it is: seconds since 1970, no zone.
    QeString out;
    dieselEvaluate(u"$(time)", out, db.get());
    // Takes the universal time, which the replaced local clock does not affect.
    QeTimeStamp now(QeTimeStamp::kInitUniversalTime);
    // Whole days since 1970 times 86400, plus the seconds of the current day: one day and 1500
    // milliseconds give 86401. The division drops the fraction.
    const long long seconds = (static_cast<long long>(now.julianDay()) - QeTimeStamp::kJulianDay1970) * 86400 +
                              now.msecsPastMidnight() / 1000;
    EXPECT_EQ(out.toUtf8(), std::to_string(seconds)) << zone;
  }
  QeTimeStamp::setLocalNowFunc(nullptr);
}

TEST_F(FieldEvaluators, FileFactsOfTheDatabase) {
  evaluated(u"\\AcVar FileName");
  EXPECT_EQ(lastStatus, QeFieldStatus::kSuccess);
  // The one name every way in sets (the host's opens included).
  db->setFileName(QeString(u"/plans/Floor 2.dwg"));
  EXPECT_EQ(evaluated(u"\\AcVar FileName").toUtf8(), "/plans/Floor 2.dwg");
  db->setFileName(QeString());
  evaluated(u"\\AcVar FileSize");  // no file: known, no value
  EXPECT_EQ(lastStatus, QeFieldStatus::kSuccess);
}

// ---------------------------------------------------------------------------
// Hyperlink fields: one hyperlink kept on the field through the layouts
// library's access, its text shown by the field.

class HyperlinkFields : public FieldEvaluators {
protected:
  void SetUp() override {
    // The base comes first, because the extension is attached to the field class and needs its
    // description.
    FieldEvaluators::SetUp();
    // The two flags record what this fixture started itself, so TearDown undoes just that and
    // leaves alone what was there before.
    if (!QeDbEntityHyperlinkPE::desc()) {
      qedbHyperlinkInitClasses();
      startedHyperlinks = true;
    }
    // Registered by an earlier fixture: the field class of this one may be
    // newer than the one the extension was attached to.
    if (QeDbField::desc()->getProtocol(QeDbEntityHyperlinkPE::desc()).isNull()) {
      QeDbField::desc()->addProtocol(QeDbEntityHyperlinkPE::desc(), qedbEntityHyperlinkPE());
      attachedToField = true;
    }
    previousAccess = &qeFieldLayoutAccess();
    qedbInstallFieldLayoutAccess();
  }
  void TearDown() override {
    // Undone in reverse order. The protocol has to be removed while the hyperlink class still has
    // its description, so before the classes are uninitialised, and the base goes last.
    qeSetFieldLayoutAccess(previousAccess);
    if (attachedToField) QeDbField::desc()->removeProtocol(QeDbEntityHyperlinkPE::desc());
    if (startedHyperlinks) qedbHyperlinkUninitClasses();
    FieldEvaluators::TearDown();
  }
  // The field's hyperlinks as "name|description|subLocation" lines.
  static std::string links(QeDbField* field) {
    QeDbHyperlinkCollectionPtr all = qedbEntityHyperlinkPE()->getHyperlinkCollection(field, false, false);
    std::string out;
    for (int i = 0; i < all->count(); ++i)
      out += all->item(i)->name().toUtf8() + "|" + all->item(i)->description().toUtf8() + "|" +
             all->item(i)->subLocation().toUtf8() + "\n";
    return out;
  }
  // A field that already holds two hyperlinks.
  QeDbFieldPtr fieldWithTwoLinks() {
    QeDbFieldPtr f = addField();
    // Additions to the collection are stored on the field by the set call below. The second link
    // has no description, which shows as an empty part in links().
    QeDbHyperlinkCollectionPtr two = qedbEntityHyperlinkPE()->getHyperlinkCollection(f.get(), false, false);
    two->addTail(u"old1", u"first", QeString());
    two->addTail(u"old2", QeString(), QeString());
    qedbEntityHyperlinkPE()->setHyperlinkCollection(f.get(), two.get());
    return f;
  }
  bool startedHyperlinks = false;
  bool attachedToField = false;
  const QeFieldLayoutAccess* previousAccess = nullptr;
};

TEST_F(HyperlinkFields, WellFormedFieldReplacesTheListWithOneHyperlink) {
  const struct {
    // The code reads link#view#display#flags, while links() prints name, description and
    // sublocation, so the view comes last: link#view#display#1 gives link|display|view.
    const char16_t* code;
    const char* links;
    const char* text;
  } rows[] = {
      {u"\\AcVar \\href \"link#view#display#1\"", "link|display|view\n", "display"},
      // No display name: the stored form keeps no view beside it either.
      {u"\\AcVar \\href \"doc.dwg#Plan##0\"", "doc.dwg||\n", "doc.dwg"},
      // Further '#' belong to the flags text.
      {u"\\AcVar \\href \"http://x/a#b#c#2#9\"", "http://x/a|c|b\n", "c"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(QeString(row.code).toUtf8());
    QeDbFieldPtr f = fieldWithTwoLinks();
    f->setFieldCode(row.code);
    EXPECT_EQ(f->evaluationStatus(), QeFieldStatus::kSuccess);
    // Checked before any evaluation: compiling in setFieldCode has already replaced both old
    // links. The same check after evaluating shows that no second link is added.
    EXPECT_EQ(links(f.get()), row.links);
    EXPECT_EQ(qeFieldEvaluate(f.get()), QeFieldStatus::kSuccess);
    EXPECT_EQ(f->getFieldCode(FieldCodeFlags::kFcValueText).toUtf8(), row.text);
    EXPECT_EQ(links(f.get()), row.links);
  }
}

TEST_F(HyperlinkFields, MalformedFieldKeepsStatus8ItsMessageAndTheList) {
  // The first code lacks the flags part, the second the quotes around the value.
  for (const char16_t* code : {u"\\AcVar \\href \"link#view#display\"", u"\\AcVar \\href link#view#display#1"}) {
    SCOPED_TRACE(QeString(code).toUtf8());
    QeDbFieldPtr f = fieldWithTwoLinks();
    f->setFieldCode(code);
    EXPECT_EQ(f->evaluationStatus(), QeFieldStatus::kSyntaxError);
    // Evaluating on request does not paper over the failed compile.
    EXPECT_EQ(qeFieldEvaluate(f.get()), QeFieldStatus::kSyntaxError);
    EXPECT_EQ(f->evaluationStatus(), QeFieldStatus::kSyntaxError);
    EXPECT_EQ(f->errorMessage().toUtf8(),
              "Hyperlink field must be of the form \"\\AcVar \\href \"link#view#displayname#flags\"\"");
    EXPECT_EQ(links(f.get()), "old1|first|\nold2||\n");
  }
}

TEST_F(HyperlinkFields, WithoutTheLayoutsAccessFieldsStillEvaluate) {
  // Removes what SetUp installed. TearDown sets the previous access in any case, so nothing needs
  // restoring here.
  qedbRemoveFieldLayoutAccess();
  QeDbFieldPtr f = fieldWithTwoLinks();
  f->setFieldCode(u"\\AcVar \\href \"link#view#display#1\"");
  EXPECT_EQ(qeFieldEvaluate(f.get()), QeFieldStatus::kSuccess);
  EXPECT_EQ(f->getFieldCode(FieldCodeFlags::kFcValueText), QeString(u"----"));  // an empty text
  // Unlike the hyperlink text, which evaluates to an empty one, this variable fails without the
  // access.
  evaluated(u"\\AcVar PlotOrientation");
  EXPECT_EQ(lastStatus, QeFieldStatus::kOtherError);
}

// ---------------------------------------------------------------------------
// DIESEL

// A service over fixed answers.
class FixedService : public QeDieselService {
public:
  bool getVariable(const QeString& name, QeString& result) override {
    // The table asks for lunits in small letters, so the evaluator has to upper-case the name
    // before it gets here.
    if (name != QeString(u"LUNITS")) return false;
    result = u"2";
    return true;
  }
  // Each pointer may be null when a caller wants only some of the settings. The precision of 3 in
  // lp is why $(rtos,2.5) gives 2.500.
  void getUnitSettings(int* au, int* ap, int* lu, int* lp, int* zs, int* um) override {
    if (au) *au = 0;
    if (ap) *ap = 2;
    if (lu) *lu = 2;
    if (lp) *lp = 3;
    if (zs) *zs = 0;
    if (um) *um = 0;
  }
  bool getEnvironment(const QeString&, QeString&) override { return false; }
};

TEST(Diesel, ExpressionsGiveTheirTexts) {
  // The last two rows mark the limit on arguments: nine add up to 45, a tenth makes the whole call
  // fail. Items of nth and index count from 0, so nth 3 of three items is out of range.
  const struct {
    // In edtime the whole part of the number is the day and the fraction runs from midnight:
    // 2460371.5 is noon on 1 March 2024.
    const char16_t* expression;
    // The backslash between two question marks keeps them and the closing bracket from being read
    // as a trigraph.
    const char16_t* expected;
    // An unclosed quote gives -1 but still delivers its text, whereas the failing calls put a
    // marker in place of the result.
    int rc;  // -2: any positive count
  } cases[] = {
      {u"$(+,1,2)", u"3", 0},
      {u"$(/,1,4)", u"0.25", 0},
      {u"$(+)", u"0", 0},
      {u"$(*)", u"1", 0},
      {u"$(-,10,2.5)", u"7.5", 0},
      {u"$(=,1,1.00000000001)", u"1", 0},
      {u"$(!=,1,2)", u"1", 0},
      {u"$(>=,2,3)", u"0", 0},
      {u"$(and,12,10)", u"8", 0},
      {u"$(or,0x10,1)", u"17", 0},
      {u"$(xor,true,1)", u"0", 0},
      {u"$(eq,abc,abc)", u"1", 0},
      {u"$(if,$(=,1,1),yes,no)", u"yes", 0},
      {u"$(if,0,yes)", u"", 0},
      {u"$(nth,1,a,b,c)", u"b", 0},
      {u"$(nth,3,a,b,c)", u" $(NTH,?\?) ", -2},
      {u"$(index,1,\"a,b,c\")", u"b", 0},
      {u"$(index,1,a,b,c)", u" $(INDEX,?\?) ", -2},
      {u"$(substr,ABCDEF,2,3)", u"BCD", 0},
      {u"$(substr,ABC,0)", u"", 0},
      {u"$(strfill,ab,3)", u"ababab", 0},
      {u"$(upper,abc)", u"ABC", 0},
      {u"$(strlen,abc)", u"3", 0},
      {u"$(fix,-2.7)", u"-2", 0},
      {u"$(fix,1,2)", u" $(FIX,?\?) ", -2},
      {u"$(foo)", u" $(FOO)?? ", -2},
      {u"$(/,1,0)", u" $(/,?\?) ", -2},  // not an infinity
      {u"$(eval,\"$(+,1,1)\")", u"2", 0},
      {u"$(getvar,lunits)", u"2", 0},
      {u"$(getvar,nosuch)", u" $(GETVAR,?\?) ", -2},
      {u"$(rtos,2.5)", u"2.500", 0},
      {u"$(edtime,2460371.5,DD MON YYYY HH:MM am/pm)", u"01 Mar 2024 12:00 pm", 0},
      {u"$(edtime,2460371.25,DDDD D MONTH)", u"Friday 1 March", 0},
      {u"a \"$(+,1,2)\" b", u"a $(+,1,2) b", 0},
      {u"\"open", u"open", -1},
      {u"$(+,1,2", u"$?", -2},
      {u"$(+,1,2,3,4,5,6,7,8,9,10)", u"$?", -2},
      {u"$(+,1,2,3,4,5,6,7,8,9)", u"45", 0},
  };
  FixedService service;
  for (const auto& c : cases) {
    QeString out;
    const int rc = dieselEvaluate(QeString(c.expression), out, service);
    EXPECT_EQ(out.toUtf8(), QeString(c.expected).toUtf8()) << QeString(c.expression).toUtf8();
    if (c.rc == -2) {
      EXPECT_GT(rc, 0) << QeString(c.expression).toUtf8();
    } else {
      EXPECT_EQ(rc, c.rc) << QeString(c.expression).toUtf8();
    }
  }
  // The table holds the 29 functions.
  EXPECT_EQ(qeDieselFunctionNames().size(), 29u);
}

TEST(Diesel, LongTextEndsWithTheOverflowMark) {
  FixedService service;
  QeString out;
  // Plain text that is too long is cut and marked, yet the call succeeds. The mark is six
  // characters long, hence the limit plus 6.
  EXPECT_EQ(dieselEvaluate(QeString(std::u16string(300, u'x')), out, service), 0);
  EXPECT_EQ(out.length(), kQeDieselResultLimit + 6);
  EXPECT_EQ(out.right(6), QeString(u" $(++)"));
  // Ten characters repeated 30 times make 300, too long for a function result. This counts as a
  // failure, and only the mark remains.
  EXPECT_GT(dieselEvaluate(u"$(strfill,abcdefghij,30)", out, service), 0);
  EXPECT_EQ(out, QeString(u" $(++)"));
}

TEST(Diesel, EvalNestingIsBoundedPerThread) {
  FixedService service;
  // 40 nested EVALs: the inner ones fail instead of recursing on.
  QeString expression = u"1";
  // Each pass wraps the expression once more, so the 1 ends up inside 40 calls.
  for (int i = 0; i < 40; ++i) expression = QeString(u"$(eval,") + expression + QeString(u")");
  QeString out;
  EXPECT_GT(dieselEvaluate(expression, out, service), 0);
  // A thread of its own starts from no nesting.
  QeString other;
  // Joined at once, so other is complete before it is read. Two levels succeed here although the
  // deep expression has just failed on the main thread.
  std::thread([&] { dieselEvaluate(u"$(eval,$(eval,7))", other, service); }).join();
  EXPECT_EQ(other, QeString(u"7"));
}

TEST(Diesel, GetenvReadsTheProcessEnvironment) {
  setenv("LUMETRA_DIESEL_PROBE", "value of the probe", 1);
  // Makes sure that the name is absent even if the environment the tests started with had it.
  unsetenv("LUMETRA_DIESEL_ABSENT");
  // 236 characters are too long for a getenv result, so the last row expects only the mark and a
  // nonzero return.
  setenv("LUMETRA_DIESEL_LONG", std::string(236, 'x').c_str(), 1);
  struct Case {
    const char16_t* expression;
    const char16_t* shown;
    bool stopped;
  } cases[] = {
      // The name is trimmed of blanks and quotes and upper-cased.
      {u"$(getenv,LUMETRA_DIESEL_PROBE)", u"value of the probe", false},
      {u"$(getenv,\" 'lumetra_diesel_probe' \")", u"value of the probe", false},
      {u"<$(getenv,LUMETRA_DIESEL_ABSENT)>", u"<>", false},
      {u"$(getenv,LUMETRA_DIESEL_LONG)", u" $(++)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QeString(c.expression).toUtf8());
    QeString out;
    // A null database is passed instead of FixedService, whose getEnvironment returns false for
    // every name, so the values come from the process itself.
    const int rc = dieselEvaluate(QeString(c.expression), out, static_cast<QeDbDatabase*>(nullptr));
    EXPECT_EQ(rc != 0, c.stopped);
    EXPECT_EQ(out, QeString(c.shown));
  }
  unsetenv("LUMETRA_DIESEL_PROBE");
  unsetenv("LUMETRA_DIESEL_LONG");
}

}  // namespace
