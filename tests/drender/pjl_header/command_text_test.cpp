// The command file's sections as the render core reads them, and the writer of one command text.
#include "pjl_fixture.h"

namespace {

using qv::render::EmitCommandText;
using qv::render::UnescapeQuotedText;

// The returned count sets the length, so the result holds just the bytes written and would show a
// stray terminator.
std::string Unescaped(const std::string &stored) {
  std::string out(1024, '\0');
  out.resize(UnescapeQuotedText(stored, out.data(), out.size()));
  return out;
}

TEST(CommandText, EscapesAndQuotes) {
  struct Case {
    std::string stored, bytes;
  };
  // \x takes two hexadecimal digits in either case. A backslash that starts no known escape is
  // dropped and its character kept, so \q gives q and \xZZ gives xZZ. The first unescaped quote
  // after the opening one ends the text, which keeps /OMIT out of the output.
  const std::vector<Case> cases = {
      {R"("@PJL\r\n")", "@PJL\r\n"},
      {R"("\x1B%-12345X")", "\x1B%-12345X"},
      {R"("\x1b\x1B")", "\x1B\x1B"},
      {R"("a\"b\\c\qd")", "a\"b\\cqd"},
      {R"("ends here"/OMIT)", "ends here"},
      {R"(unquoted text)", "unquoted text"},
      {R"("\xZZ")", "xZZ"},
  };
  for (const Case &c : cases) EXPECT_EQ(Unescaped(c.stored), c.bytes) << c.stored;
}

TEST(CommandText, UnescapeStopsAtCapacity) {
  // The fourth byte lies past the capacity of 3 and must keep its '#': neither text nor a
  // terminator may be written there.
  char out[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(UnescapeQuotedText("\"abcdef\"", out, 3), 3u);
  EXPECT_EQ(std::string(out, 4), "abc#");
}

TEST(CommandText, WritesExpandedTextOrNothing) {
  struct Case {
    const char *name;
    std::string stored;
    int result;
    std::string written;
  };
  // A result of 1 does not mean that something was written: a command left out by /OMIT, or an
  // empty text, succeeds with no output, while a refused key or a malformed placeholder gives 0.
  // /OMIT goes by the placeholder's value, since the literal text around it is not empty. A
  // percent sign that opens no placeholder ends expansion, so the Copies placeholder after
  // %-12345X is written as it stands.
  const std::vector<Case> cases = {
      {"Plain", R"("@PJL SET QTY=%s{(Copies),4,ANSI,0}\r\n")", 1, "@PJL SET QTY=3\r\n"},
      {"OmitWithEmptyValueWritesNothing", R"("@PJL SET X=\"%s{(NoSuchKey),4,ANSI,0}\"\r\n"/OMIT)", 1, ""},
      {"WithoutOmitEmptyValueIsWritten", R"("@PJL SET X=\"%s{(NoSuchKey),4,ANSI,0}\"\r\n")", 1, "@PJL SET X=\"\"\r\n"},
      {"OmitWithValueIsWritten", R"("@PJL SET QTY=%s{(Copies),4,ANSI,0}\r\n"/OMIT)", 1, "@PJL SET QTY=3\r\n"},
      {"PercentEndsExpansion", R"("\x1B%-12345X%s{(Copies),4,ANSI,0}")", 1, "\x1B%-12345X%s{(Copies),4,ANSI,0}"},
      {"RefusedKeyDropsCommand", R"("@PJL SET USER=%s{(UserName),8,ANSI,0}\r\n")", 0, ""},
      {"MalformedDropsCommand", R"("@PJL SET QTY=%s{(Copies),4,ANSI\r\n")", 0, ""},
      {"EmptyText", "", 1, ""},
      {"TwoPlaceholders", R"("%s{(Copies),4,ANSI,0}/%s{(HolePunch),4,ANSI,0}")", 1, "3/OFF"},
  };
  for (const Case &c : cases) {
    pjltest::Job job;
    job.settings.nCopies = 3;
    EXPECT_EQ(EmitCommandText(job.job, c.stored.c_str()), c.result) << c.name;
    EXPECT_EQ(job.out(), c.written) << c.name;
  }
  pjltest::Job job;
  // Null is a failure, unlike the empty text above, which returns 1.
  EXPECT_EQ(EmitCommandText(job.job, nullptr), 0);
}

TEST(CommandText, ExpansionBeyondTheAssemblyBufferIsNotWritten) {
  pjltest::Job job;
  // With width -1 the placeholder inserts the whole name, so each one adds 250 bytes and the total
  // is easy to steer.
  job.job.document_name = std::u16string(250, u'n');
  std::string fits = "\"";
  for (int i = 0; i < 7; ++i) fits += "%s{API(JobName),-1,ANSI,0}";  // 7 x 250 bytes
  EXPECT_EQ(EmitCommandText(job.job, (fits + "\"").c_str()), 1);
  EXPECT_EQ(job.out().size(), 1750u);
  job.sink.clear();
  // Nine names exceed the buffer where seven, 1750 bytes, fit. The command is dropped whole: not
  // even the names that would have fitted reach the sink.
  std::string over = fits + "%s{API(JobName),-1,ANSI,0}%s{API(JobName),-1,ANSI,0}\"";  // 2250 bytes
  EXPECT_EQ(EmitCommandText(job.job, over.c_str()), 0);
  EXPECT_TRUE(job.out().empty());
  job.sink.clear();
  std::string literal = "\"" + std::string(1020, 'L') + "\"";  // literal text fits its 1024-byte buffer
  EXPECT_EQ(EmitCommandText(job.job, literal.c_str()), 1);
  EXPECT_EQ(job.out(), std::string(1020, 'L'));
}

TEST(CommandFile, SectionsMatchWithoutCaseGroupsAndCommandsExactly) {
  auto bytes = qv::vmdc::CompileFixture(
      "[pjl_startcommand] commands\n@group NonUI1\nStartJob '\"S\"'\nstartjob '\"s\"'\n"
      "[Pjl_EndCommand] commands\n@group Trailer\nEndJob '\"E\"'\n@group trailer\nEndJob '\"e\"'\n"
      "[BEGINPAGE] commands\n@group BP_InTray\nInTray1 eUpperCassette\n",
      qv::vmdc::FileKind::Command);
  qv::render::ModelCommandTables t = pjltest::LoadTables(bytes);
  ASSERT_TRUE(t.loaded);
  ASSERT_EQ(t.pjl_start.size(), 1u);
  EXPECT_EQ(t.pjl_start[0].name, "NonUI1");
  ASSERT_EQ(t.pjl_start[0].records.size(), 2u);
  // The two spellings stay separate records, and a third spelling finds neither, so the lookup
  // must not fold case as the section search does.
  EXPECT_EQ(qv::render::FindCommandRecord(t.pjl_start[0], "StartJob")->text, "\"S\"");
  EXPECT_EQ(qv::render::FindCommandRecord(t.pjl_start[0], "startjob")->text, "\"s\"");
  EXPECT_EQ(qv::render::FindCommandRecord(t.pjl_start[0], "STARTJOB"), nullptr);
  ASSERT_EQ(t.begin_page.size(), 1u);
  EXPECT_EQ(t.begin_page[0].records[0].text, "eUpperCassette");

  // The tables move into the job here, so checks on t have to come before this line.
  pjltest::Job job(std::move(t));
  qv::render::WritePjlJobTrailer(job.job);
  EXPECT_EQ(job.out(), "E");  // only the group named exactly "Trailer"
}

TEST(CommandFile, LongTextsAreCutToTheirRecord) {
  // 1023 characters and a terminator make 1024 bytes. The start command keeps them all, while the
  // page command is cut to 511, which is 512 with its terminator.
  std::string long_text(1023, 'a');
  auto bytes = qv::vmdc::CompileFixture("[PJL_StartCommand] commands\n@group G\nC '" + long_text +
                                            "'\n[BeginPage] commands\n@group P\nC '" + long_text + "'\n",
                                        qv::vmdc::FileKind::Command);
  qv::render::ModelCommandTables t = pjltest::LoadTables(bytes);
  EXPECT_EQ(t.pjl_start.at(0).records.at(0).text.size(), 1023u);
  EXPECT_EQ(t.begin_page.at(0).records.at(0).text.size(), 511u);
}

TEST(CommandFile, MissingOrDamagedFileGivesNoLists) {
  EXPECT_FALSE(qv::render::LoadModelCommandTables(nullptr).loaded);
  // Whatever 32-bit offset or count is read from this reads as 0xFFFFFFFF, far past the 64 bytes,
  // so following one would leave the buffer.
  std::vector<std::byte> junk(64, std::byte{0xFF});
  qv::render::ModelCommandTables t = pjltest::LoadTables(junk);
  EXPECT_TRUE(t.pjl_start.empty());
  EXPECT_TRUE(t.begin_page.empty());
}

}  // namespace
