/*
 * Checks the error layer from three sides: the table that maps result codes to texts, the message
 * formatter that fills those texts, and the QeError family that carries a code, a text or a file
 * name. Codes go in either straight through QeResultMessageText or wrapped in a QeError, and both
 * routes must give the same text. The last tests follow the links between errors: the chain of
 * previous errors and the counted context that copies share.
 */
#include <gtest/gtest.h>

#include <string>

#include "kernel/QeError.h"
#include "kernel/QeFormat.h"
#include "kernel/QeRxSystemServices.h"

namespace
{
std::u16string text(const QeString& s)
{
  return std::u16string(s.view());
}

// Goes through a temporary QeError rather than the table, so a comparison with QeResultMessageText
// tests two separate paths to one text.
std::u16string messageOf(QeResult code)
{
  return text(QeError(code).fullMessage());
}
} // namespace

TEST(ErrorMessages, TableTextsByCode)
{
  struct Case
  {
    QeResult code;
    const char16_t* text;
  };
  // The texts are compared character for character, so spelling and trailing blanks count.
  // Placeholders such as %ls stay raw here because a bare code carries no arguments.
  const Case cases[] = {
    {0, u"No error"},
    {1, u"Make me proxy"},
    {4, u"Not applicable"},
    {5, u"Invalid input"},
    {9, u"Out of memory"},
    {26, u"Key not found"},
    {28, u"Invalid index"},
    {45, u"End of oject"},
    {57, u"File not found"},
    {61, u"Not opened for read"},
    {62, u"Not opened for write"},
    {63, u"Not that kind of class"},
    {eQeBlockTableRecordNotResident, u"The invoked BlockTableRecord is not database-resident yet"},
    {eQeObjectToMoveNotEntity, u"An object in entitiesToMove is not an entity"},
    {254, u"Not initialized yet"},
    {305, u".dwg file is encrypted"},
    {312, u"Extended error"},
    {344, u"DirectoryFull              "},
    {365, u"HttpProxyAuthorizationRequired "},
    {416, u"Null Ptr"},
    {448, u"The cryptography service provider \"%ls\" used to protect this drawing is not installed on this computer"},
    {484, u"$Vessk_AUDIT_GENERATED"},
    {529, u"%ls - \"%ls\""},
    {616, u"\"%ls\" record name \"%ls\""},
    {627, u"Cannot bind Xref \"%ls\", it is not found. Please reload or detach it, and try again."},
    {728, u"%ls address %08X"},
    {799, u"Error unloading module \"%ls\"\nQeError: %ls"},
    {800, u"Object of class %ls can't be cast to %ls."},
    {834, u"  (font path: \"%ls\")"},
    {836, u"Substituting font \"%ls\" by default gdt font."},
    {837, u"Modeling operation error:\n%ls"},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(messageOf(c.code), c.text) << "code " << c.code;
    // An assertion that ends the test, because the next line builds a string from this pointer and
    // must not be given null.
    ASSERT_NE(QeResultMessageText(c.code), nullptr);
    EXPECT_EQ(std::u16string(QeResultMessageText(c.code)), c.text) << "code " << c.code;
  }
}

TEST(ErrorMessages, EveryCodeHasATextAndNoOtherDoes)
{
  // The known codes have no gaps: each number from 0 up to the count needs a text that is neither
  // null nor empty.
  for (QeResult code = 0; code < kQeResultMessageCount; ++code)
  {
    const char16_t* p = QeResultMessageText(code);
    ASSERT_NE(p, nullptr) << code;
    EXPECT_NE(p[0], u'\0') << code;
    EXPECT_EQ(messageOf(code), std::u16string(p)) << code;
  }
  // Covers the first code past the table (838), both ends of the int range and negative codes,
  // where an index check on the upper bound alone would read before the table.
  const QeResult unknown[] = {838, 839, 1000, 0x7fffffff, -1, -838, INT32_MIN};
  for (QeResult code : unknown)
  {
    EXPECT_EQ(QeResultMessageText(code), nullptr) << code;
    EXPECT_EQ(messageOf(code), QeFormatWide(u"Unknown message (code: %d)", code)) << code;
  }
  // Spelled out as literals because the loop above builds its expected text with QeFormatWide, and
  // a formatter fault could then show on both sides alike.
  EXPECT_EQ(messageOf(838), u"Unknown message (code: 838)");
  EXPECT_EQ(messageOf(-1), u"Unknown message (code: -1)");
}

TEST(ErrorMessages, FormatMessageFillsArgumentsOnlyWhenGiven)
{
  // The object lives on the stack, so counting is stubbed out and release can't delete it.
  class Services : public QeRxSystemServices
  {
  public:
    void addRef() override {}
    void release() override {}
  } services;
  // The arguments fill the placeholders from left to right: the module name takes the first %ls
  // and the error text the second.
  EXPECT_EQ(text(services.formatMessageV(799, u"Mod.qrm", u"Invalid input")),
            u"Error unloading module \"Mod.qrm\"\nQeError: Invalid input");
  EXPECT_EQ(text(services.formatMessageV(454, 3, 2)), u"Total errors found during audit 3, fixed 2");
  EXPECT_EQ(text(services.formatMessageV(838)), u"Unknown message (code: 838)");
  // Without arguments the placeholders stay as written.
  EXPECT_EQ(text(services.formatMessage(800)), u"Object of class %ls can't be cast to %ls.");
}

TEST(Errors, CodesAndTypedErrors)
{
  EXPECT_EQ(QeError(0).resultCode(), 0);
  EXPECT_EQ(QeError(62).code(), 62);
  EXPECT_EQ(QeError_InvalidIndex().resultCode(), 28);
  EXPECT_EQ(text(QeError_InvalidIndex().description()), u"Invalid index");
  EXPECT_EQ(QeError_InvalidKey().resultCode(), 38);
  EXPECT_EQ(text(QeError_InvalidKey().fullMessage()), u"Invalid key");

  const QeError_FileNotFound notFound(QeString(u"/tmp/a b.dwg"));
  EXPECT_EQ(notFound.resultCode(), 57);
  // The typed error adds the quoted name to the table text of code 57: "File not found", then a
  // colon and the path.
  EXPECT_EQ(text(notFound.fullMessage()), u"File not found: \"/tmp/a b.dwg\"");
  const QeError_FileException cantOpen(48, QeString(u"x.dwg"));
  EXPECT_EQ(cantOpen.resultCode(), 48);
  EXPECT_EQ(text(cantOpen.fullMessage()), u"Can't open file: \"x.dwg\"");

  const QeError user(QeString(u"Can't unload locked modules"));
  // An error built from a string alone reports code 312, but its message is the given string and
  // not the table's "Extended error".
  EXPECT_EQ(user.resultCode(), 312);
  EXPECT_EQ(text(user.fullMessage()), u"Can't unload locked modules");

  // Typed errors are caught through their bases.
  try
  {
    throw QeError_FileNotFound(QeString(u"f"));
  }
  catch (const QeError_FileException& e)
  {
    EXPECT_EQ(e.resultCode(), 57);
  }
  // Formats in the file name are not interpreted.
  EXPECT_EQ(text(QeError_FileNotFound(QeString(u"%ls%d")).fullMessage()), u"File not found: \"%ls%d\"");
}

TEST(Errors, PreviousErrorChain)
{
  QeError first(48);
  QeError second(46);
  QeError third(QeString(u"Last"));
  EXPECT_EQ(text(first.fullMessage()), u"Can't open file");
  // Each link adds one " Previous error: " line, newest first, so third over second over first
  // reads as three lines.
  second.setPreviousError(first);
  EXPECT_EQ(text(second.fullMessage()), u"Unexpected end of file\n Previous error: Can't open file");
  third.setPreviousError(second);
  EXPECT_EQ(text(third.fullMessage()),
            u"Last\n Previous error: Unexpected end of file\n Previous error: Can't open file");
  EXPECT_EQ(third.resultCode(), 312);
  // A chain never loops back to itself.
  first.setPreviousError(third);
  // third already leads to first through second, so this link would close a ring and fullMessage
  // would never end. The link is not made, and first still prints alone.
  EXPECT_EQ(text(first.fullMessage()), u"Can't open file");
  // Replacing the previous error drops the old chain.
  third.setPreviousError(first);
  // The chain is now third to first. The text of second is gone from it, although second itself
  // still exists.
  EXPECT_EQ(text(third.fullMessage()), u"Last\n Previous error: Can't open file");
}

TEST(Errors, CopiesShareOneContext)
{
  // A plain pointer that holds no reference, so the counts below come from the QeError objects
  // alone. It must not be read after the outer block ends.
  QeErrorContext* pContext = nullptr;
  {
    QeError a(5);
    pContext = a.context();
    EXPECT_EQ(pContext->referenceCount(), 1);
    {
      QeError b(a);
      EXPECT_EQ(b.context(), pContext);
      EXPECT_EQ(pContext->referenceCount(), 2);
      QeError c(9);
      // Assignment lets go of the context made for code 9 and joins that of a, so a, b and c make
      // three owners and c now reports 5.
      c = a;
      EXPECT_EQ(pContext->referenceCount(), 3);
      EXPECT_EQ(c.resultCode(), 5);
    }
    EXPECT_EQ(pContext->referenceCount(), 1);
  }
  // The context is freed once, when the last copy goes (checked by the
  // sanitizer build).
}
