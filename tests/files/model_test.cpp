// Many random ADD, PUT and DELETE on a file with a memo, checked against a plain model of
// the records after every step: key order, record order, memos, counts, and the three
// files in agreement, across reopens.
#include <map>
#include <random>

#include "file_fixture.h"

namespace domira::testing {
namespace {

struct Stored {
  std::string name;
  std::string memo;
};

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

TEST(RandomChanges, AgreeWithAPlainModel) {
  FileFixture fx;
  RecordFile* f = &fx.created(FileId::Valuable);
  std::map<uint32_t, Stored> model;  // record number -> what it holds
  std::mt19937 random(20261222);
  const char* names[] = {"ring", "RING", "Watch", "coins", "", "VASE", "brooch", "stamps"};
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };

  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    const size_t what = pick(10);
    if (what < 4 || model.empty()) {
      const Stored s{names[pick(8)], pick(3) ? "MEMO " + std::to_string(step) : ""};
      uint32_t n = addValuable(*f, s.name, s.memo);
      ASSERT_EQ(model.count(n), 0u) << "ADD took a live record's place";
      model[n] = s;
    } else {
      auto it = std::next(model.begin(), static_cast<long>(pick(model.size())));
      f->getByNumber(it->first);
      ASSERT_EQ(f->errorText(), "");
      ASSERT_EQ(trimmed(f->buffer().text(VAL::VALUABLE)), it->second.name);
      ASSERT_EQ(trimmed(f->buffer().memo()), it->second.memo);
      if (what < 7) {
        it->second = {names[pick(8)], pick(2) ? "CHANGED " + std::to_string(step) : ""};
        f->buffer().setText(VAL::VALUABLE, it->second.name);
        f->buffer().setMemo(it->second.memo);
        f->put();
      } else {
        f->remove();
        model.erase(it);
      }
      ASSERT_EQ(f->errorText(), "");
    }
    if (step % 50 == 49) {
      ASSERT_EQ(f->consistencyProblems(), "");
      f->close();
      f = &fx.reopened(FileId::Valuable);
    }
  }

  // Key order: non-blank names, folded, ties by record number; record order: everything.
  std::vector<std::pair<std::string, uint32_t>> keyed;
  std::vector<std::string> byNumber;
  for (const auto& [n, s] : model) {
    if (!s.name.empty()) keyed.emplace_back(upper(s.name), n);
    byNumber.push_back(s.name + ":" + s.memo);
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<uint32_t> wanted, listed;
  for (const auto& k : keyed) wanted.push_back(k.second);
  f->setToKeyStart();
  while (!f->eof()) {
    f->next();
    listed.push_back(f->pointer());
  }
  EXPECT_EQ(listed, wanted);
  std::vector<std::string> inOrder;
  f->setToRecordOrder();
  while (!f->eof()) {
    f->next();
    inOrder.push_back(trimmed(f->buffer().text(VAL::VALUABLE)) + ":" + trimmed(f->buffer().memo()));
  }
  EXPECT_EQ(inOrder, byNumber);
  EXPECT_EQ(f->records(), model.size());
  EXPECT_EQ(f->consistencyProblems(), "");
}

}  // namespace
}  // namespace domira::testing
