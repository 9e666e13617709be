// The phrase library's lists against one small forest: which phrases each
// tree node, the search and the picker show, the outer joins at the roots,
// and the text rules of a phrase (the 70-character limit counted as the
// compose counter counts).
#include <gtest/gtest.h>

#include <set>

#include "app/datetime.h"
#include "sending/message_text.h"
#include "sending/phrase_text.h"
#include "store/groups.h"
#include "store/phrases.h"
#include "store/row_source.h"
#include "store/schema.h"
#include "store_fixture.h"

namespace smevo {
namespace {

using Scope = PhraseListFilter::Scope;

PhraseListFilter Filter(Scope scope, std::int64_t group = 0, bool withSubGroups = false) {
  PhraseListFilter f;
  f.scope = scope;
  f.group = group;
  f.withSubGroups = withSubGroups;
  return f;
}

// 问候 (A) > 节日 (B) > 春节 (C); 通知 (D) on its own; a phrase in each, one
// in a group that was deleted, one whose group never existed. Each phrase is
// changed a minute after the one before, so the lists' order is known.
class PhraseLists : public ::testing::Test {
protected:
  void SetUp() override {
    a = InsertPhraseGroup(db(), "问候", 0);
    b = InsertPhraseGroup(db(), "节日", a);
    c = InsertPhraseGroup(db(), "春节", b);
    d = InsertPhraseGroup(db(), "通知", 0);
    const std::int64_t gone = InsertPhraseGroup(db(), "已删", 0);
    int minute = 0;
    auto add = [&](std::int64_t group, const std::string& text) {
      SetClock([m = minute++] { return FromLocal(2024, 5, 1, 9, m); });
      InsertPhrase(db(), group, text);
    };
    add(a, "pa");
    add(b, "pb");
    add(c, "pc");
    add(d, "pd");
    add(gone, "orphan");
    add(4242, "never");
    SetClock({});
    DeletePhraseGroup(db(), gone);
  }

  // Texts and group names in the list's order, "text/name".
  std::vector<std::string> Listed(const PhraseListFilter& filter) {
    RowSource rows(db(), PhraseList(filter));
    std::vector<std::string> out;
    rows.ForEachBlock(
        [&](const RowBlock& block) {
          for (std::size_t r = 0; r < block.Rows(); ++r)
            out.push_back(std::string(block.Cell(r, 0)) + "/" + std::string(block.Cell(r, 1)));
        },
        {"XXNR", "LMMC"});
    return out;
  }

  Database& db() { return store_.Db(); }
  test::StoreFixture store_;
  std::int64_t a = 0, b = 0, c = 0, d = 0;
};

TEST_F(PhraseLists, EachNodeListsItsPhrasesNewestFirst) {
  struct Case {
    const char* what;
    PhraseListFilter filter;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"first display: phrases whose group exists",
       Filter(Scope::WithGroup),
       {"pd/通知", "pc/春节", "pb/节日", "pa/问候"}},
      {"所有短语: outer join, a missing group shows an empty name",
       Filter(Scope::All),
       {"never/", "orphan/", "pd/通知", "pc/春节", "pb/节日", "pa/问候"}},
      {"未分组短语: only the phrases whose group is missing",
       Filter(Scope::Ungrouped),
       {"never/", "orphan/"}},
      {"a group with sub-groups: its own and its direct sub-groups', not deeper",
       Filter(Scope::Group, a, true),
       {"pb/节日", "pa/问候"}},
      {"the middle group: its own and its sub-group's",
       Filter(Scope::Group, b, true),
       {"pc/春节", "pb/节日"}},
      {"a group without sub-groups", Filter(Scope::Group, c, false), {"pc/春节"}},
      {"the leaf statement ignores sub-groups", Filter(Scope::Group, a, false), {"pa/问候"}},
      {"a group with no phrases", Filter(Scope::Group, 999, true), {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(Listed(k.filter), k.expected);
  }
}

TEST_F(PhraseLists, SearchTextMatchesItselfLiterally) {
  const std::vector<std::string> stored{"100%满意", "1000满意", "a_b", "axb", "O'Brien说", "OBrien说"};
  for (const auto& t : stored)
    InsertPhrase(db(), d, t);
  InsertPhrase(db(), 4242, "100%无组"); // the search lists grouped phrases only
  struct Case {
    const char* typed;
    std::set<std::string> expected;
  };
  const std::vector<Case> cases{
      {"100%", {"100%满意/通知"}},     {"_", {"a_b/通知"}},      {"'", {"O'Brien说/通知"}},
      {"O'Brien", {"O'Brien说/通知"}}, {"%", {"100%满意/通知"}}, {"满意", {"100%满意/通知", "1000满意/通知"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    PhraseListFilter filter = Filter(Scope::WithGroup);
    filter.contentContains = k.typed;
    const auto listed = Listed(filter);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), k.expected);
  }
}

TEST_F(PhraseLists, PickerListsEveryPhraseOrThoseOfTheTickedGroups) {
  auto texts = [this](ListQuery picks) {
    std::vector<std::string> out;
    RowSource(db(), std::move(picks))
        .ForEachBlock(
            [&](const RowBlock& block) {
              for (std::size_t r = 0; r < block.Rows(); ++r)
                out.push_back(std::string(block.Cell(r, 0)) + "/" + std::string(block.Cell(r, 1)));
            },
            {"XXNR", "LMMC"});
    return out;
  };
  // No filter: the phrases without a group too, with an empty name.
  EXPECT_EQ(texts(PickPhrases()),
            (std::vector<std::string>{"never/", "orphan/", "pd/通知", "pc/春节", "pb/节日", "pa/问候"}));
  EXPECT_EQ(texts(PickPhrases({a, c})), (std::vector<std::string>{"pc/春节", "pa/问候"}));
  EXPECT_TRUE(texts(PickPhrases({999})).empty());
}

TEST_F(PhraseLists, InsertReturnsTheNewRowsGuid) {
  const std::string guid = InsertPhrase(db(), d, "同一句");
  const std::string again = InsertPhrase(db(), d, "同一句"); // no duplicate check
  EXPECT_NE(guid, again);
  ASSERT_TRUE(FindPhrase(db(), guid).has_value());
  EXPECT_EQ(FindPhrase(db(), guid)->XXNR, "同一句");
  EXPECT_EQ(guid.size(), 38u);
  EXPECT_EQ(PhraseGroupsNamed(db(), "节日"), std::vector<std::int64_t>{b});
  InsertPhraseGroup(db(), "节日", 0); // the same name under another parent
  EXPECT_EQ(PhraseGroupsNamed(db(), "节日").size(), 2u);
}

TEST_F(PhraseLists, AnOlderStoreGetsTheListsDateIndexes) {
  db().Execute("DROP INDEX DYK_ZHXGRQ"); // a store as version 2 left it
  db().Execute("DROP INDEX KHGL_ZHXGRQ");
  db().Execute("PRAGMA user_version = 2");
  auto reopened = OpenStore(db().Path());
  EXPECT_EQ(test::Count(*reopened, "sqlite_master", "type='index' AND name='DYK_ZHXGRQ'"), 1);
  EXPECT_EQ(test::Count(*reopened, "sqlite_master", "type='index' AND name='KHGL_ZHXGRQ'"), 1);
  EXPECT_EQ(Listed(Filter(Scope::Group, a, true)), (std::vector<std::string>{"pb/节日", "pa/问候"}));
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

TEST(PhraseText, LimitIsSeventyCharactersAsTheComposeCounterCounts) {
  struct Case {
    std::string typed;
    const char* refusal; // nullptr: stored
    std::string stored;
  };
  const std::string seventy = Repeat("短", 70);
  const std::vector<Case> cases{
      {seventy, nullptr, seventy},
      {Repeat("短", 71), kPhraseTooLongText, {}},
      {Repeat("a", 71), kPhraseTooLongText, {}},
      {Repeat("1", 70), nullptr, Repeat("1", 70)},
      // Blanks and line breaks around the text neither count nor stay.
      {"  \r\n\t" + seventy + "\n \n", nullptr, seventy},
      // A line break inside counts two: 35 + 2 + 35 = 72.
      {Repeat("短", 35) + "\n" + Repeat("短", 35), kPhraseTooLongText, {}},
      {Repeat("短", 34) + "\n" + Repeat("短", 34), nullptr, Repeat("短", 34) + "\r\n" + Repeat("短", 34)},
      {"   \n\t ", kPhraseEmptyText, {}},
      {"", kPhraseEmptyText, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    const PhraseText p = CheckPhraseText(k.typed);
    if (k.refusal) {
      ASSERT_TRUE(p.refusal.has_value());
      EXPECT_EQ(*p.refusal, k.refusal);
    } else {
      EXPECT_FALSE(p.refusal.has_value()) << *p.refusal;
      EXPECT_EQ(p.text, k.stored);
      // The compose page's counter shows the same number for the stored text.
      EXPECT_EQ(CountMessage(p.text, 70).characters, p.length);
    }
  }
}

} // namespace
} // namespace smevo
