// Directory control blocks: the fields after the documented insertions and
// removals, damaged blocks, and the index checked against a sorted model
// after every step of a long random run of insertions and removals.
#include <map>
#include <random>
#include <set>

#include "symtab_fixture.h"

using namespace stest;

namespace {

Ref blk(Ref d) { return atom::dcb(d); }
// Searches the chain link by link instead of through the block, so its answer can check the index
// fields. It returns the hanger node, whose car is the symbol, and NULLREF when the name is
// missing.
Ref hanger_of(Ref d, const char* n) {
  for (Ref h = atom::value(d); is_list_cell(h); h = cdr(h))
    if (name(car(h)) == n) return h;
  return NULLREF;
}

// Must give the same order as the directory chain, since expect_consistent compares the model's
// iteration order with the chain name by name.
struct Bytes {  // unsigned byte order of names
  bool operator()(const std::string& a, const std::string& b) const {
    return textcmp(a.c_str(), b.c_str()) < 0;
  }
};
using Model = std::set<std::string, Bytes>;

// Every dcb field recomputed from the chain. Names starting above "Z" are
// not indexed by bucket; they all follow the indexed ones.
void expect_consistent(Ref d, const Model& model) {
  Ref b = blk(d);
  ASSERT_EQ(tag(b), TAG_DCB);
  ASSERT_TRUE(integchk(b, dcb::USED_BYTES)) << "checksum";
  std::vector<Ref> nodes;
  for (Ref h = atom::value(d); h != NIL; h = cdr(h)) {
    ASSERT_EQ(tag(h), TAG_HANGER);
    nodes.push_back(h);
  }
  std::vector<std::string> names;
  for (Ref h : nodes) names.push_back(name(car(h)));
  ASSERT_EQ(names, std::vector<std::string>(model.begin(), model.end()));
  EXPECT_EQ(dcb::head(b), nodes.empty() ? NULLREF : nodes.front());
  EXPECT_EQ(dcb::tail(b), nodes.empty() ? NULLREF : nodes.back());

  Ref first[dcb::BUCKETS], before[dcb::BUCKETS];
  // Starting from d makes every before field the directory itself when no entry is indexed.
  Ref last_indexed = d;
  for (int k = 0; k < dcb::BUCKETS; k++) first[k] = before[k] = NULLREF;
  for (size_t i = 0; i < nodes.size(); i++) {
    uint8_t c = uint8_t(names[i][0]);
    // bucket() puts '[' and '~' in 25 as well, so without this skip such a name could pass for the
    // first entry of bucket "Z".
    if (!indexed_initial(c)) continue;
    int k = bucket(c);
    if (first[k] == NULLREF) {
      first[k] = nodes[i];
      before[k] = i ? nodes[i - 1] : d;
    }
    last_indexed = nodes[i];
  }
  Ref next = last_indexed;
  // Runs downwards because an empty bucket takes its before from the next higher bucket, or from
  // the last indexed node if no higher one is filled. With A1 alone, buckets 25 to 1 get A1 and
  // bucket 0 keeps d.
  for (int k = dcb::BUCKETS - 1; k >= 0; k--) {
    if (first[k] == NULLREF) before[k] = next;
    next = before[k];
  }
  for (int k = 0; k < dcb::BUCKETS; k++) {
    EXPECT_EQ(dcb::first(b, k), first[k]) << "first " << k;
    EXPECT_EQ(dcb::before(b, k), before[k]) << "before " << k;
  }
}

class Dcb : public ::testing::Test {
 protected:
  void SetUp() override {
    boot();
    d = mkdir("D");
    SD.sym.curdir = d;
    // Drops what the setup printed, so tests can compare the whole output with an exact text.
    out();
  }
  Ref d = NIL;
};

TEST_F(Dcb, NewDirectoryIsEmptyAndLookupsStartAtTheHead) {
  Ref e = bare_dir("E");
  Ref b = blk(e);
  for (int k = 0; k < dcb::BUCKETS; k++) {
    EXPECT_EQ(dcb::first(b, k), NULLREF);
    EXPECT_EQ(dcb::before(b, k), e);
  }
  EXPECT_EQ(dcb::head(b), NULLREF);
  EXPECT_EQ(dcb::tail(b), NULLREF);
  EXPECT_TRUE(integchk(b, dcb::USED_BYTES));
  for (const char* n : {"A", "Q", "zz", "0"}) {
    // Set to NIL first, so that finding e here shows INITPTR stored the position.
    Ref out_pos = NIL;
    EXPECT_EQ(INITPTR(n, e, &out_pos), 1) << n;
    EXPECT_EQ(out_pos, e) << n;
  }
}

TEST_F(Dcb, BucketFunction) {
  struct { uint8_t c; int k; } cases[] = {
      {'A', 0}, {'B', 1}, {'Z', 25}, {'a', 0}, {'z', 25}, {'m', 12},
      {'0', 0}, {'$', 0}, {'[', 25}, {'_', 25}, {'~', 25}, {0xC4, 25}};
  for (auto& c : cases) EXPECT_EQ(bucket(c.c), c.k) << c.c;
}

TEST_F(Dcb, DocumentedInsertionsAndRemovals) {
  // Replaces the fixture's directory, whose "$" and "$$" entries fall in bucket 0 and would come
  // before A1.
  d = bare_dir("F");
  SD.sym.curdir = d;
  Ref b = blk(d);
  intern_in("A1", d);
  Ref a1 = hanger_of(d, "A1");
  EXPECT_EQ(dcb::first(b, 0), a1);
  for (int k = 1; k < dcb::BUCKETS; k++) EXPECT_EQ(dcb::before(b, k), a1) << k;
  EXPECT_EQ(dcb::head(b), a1);
  EXPECT_EQ(dcb::tail(b), a1);

  intern_in("B1", d);
  intern_in("A0", d);
  EXPECT_EQ(dcb::first(b, 0), hanger_of(d, "A0"));
  // A0 went in ahead of A1, so A1 is still the last node before the B entries.
  EXPECT_EQ(dcb::before(b, 1), a1);
  EXPECT_EQ(dcb::tail(b), hanger_of(d, "B1"));
  expect_consistent(d, {"A0", "A1", "B1"});

  // Removing the head A0 then A1 leaves bucket 0 empty and B1 at the head.
  Ref pos;
  // On a hit pos receives the symbol, which UNHANG takes. On a miss, as with B0 below, it receives
  // the place to insert after, which INTERN takes.
  ASSERT_EQ(FINDATOM("A0", &pos, d), 1);
  EXPECT_EQ(UNHANG(pos), T);
  ASSERT_EQ(FINDATOM("A1", &pos, d), 1);
  EXPECT_EQ(UNHANG(pos), T);
  EXPECT_EQ(dcb::first(b, 0), NULLREF);
  EXPECT_EQ(dcb::before(b, 1), d);
  EXPECT_EQ(dcb::head(b), hanger_of(d, "B1"));
  // The unhooked node is an ordinary node now.
  EXPECT_EQ(tag(a1), TAG_NODE);
  EXPECT_EQ(cdr(a1), NIL);
  EXPECT_EQ(FINDATOM("B0", &pos, d), 0);
  EXPECT_EQ(pos, d);
  INTERN("B0", pos, d);
  EXPECT_EQ(chain(d), (std::vector<std::string>{"B0", "B1"}));
  expect_consistent(d, {"B0", "B1"});

  // Removing every entry gives the fresh state back; a second UNHANG is NIL.
  Ref b0 = intern_in("B0", d), b1 = intern_in("B1", d);
  EXPECT_EQ(UNHANG(b1), T);
  EXPECT_EQ(UNHANG(b0), T);
  EXPECT_EQ(UNHANG(b0), NIL);
  EXPECT_EQ(atom::value(d), NIL);
  for (int k = 0; k < dcb::BUCKETS; k++) {
    EXPECT_EQ(dcb::first(b, k), NULLREF);
    EXPECT_EQ(dcb::before(b, k), d);
  }
  EXPECT_EQ(dcb::head(b), NULLREF);
  EXPECT_EQ(dcb::tail(b), NULLREF);
  EXPECT_EQ(out(), "");
}

TEST_F(Dcb, DamagedChecksumIsReportedAndRewritten) {
  Ref b = blk(d);
  // Only the sum is made wrong; the fields stay usable. The search reports the mismatch without
  // repairing it, so the INTERN below reports it again before the sum is rewritten.
  wr16(b, dcb::CHECKSUM, uint16_t(rd16(b, dcb::CHECKSUM) + 1));
  Ref pos;
  EXPECT_EQ(FINDATOM("X", &pos, d), 0);
  EXPECT_EQ(out(), "***> INITPTR(): dcb corrupted.\n");
  INTERN("X", pos, d);
  EXPECT_EQ(out(), "***> UPDTDCB(): dcb corrupted.\n");
  EXPECT_TRUE(integchk(b, dcb::USED_BYTES));
  EXPECT_EQ(FINDATOM("X", &pos, d), 1);
  EXPECT_EQ(out(), "");
}

TEST_F(Dcb, WrongTagFallsBackToTheWholeChainAndLeavesTheBlockAlone) {
  intern_in("K", d);
  Ref b = blk(d);
  set_tag(b, TAG_STREAM);
  // Renews the checksum after the tag change, so that the tag is what gets reported.
  integset(b, dcb::USED_BYTES);
  // A copy, not a view: adding M and removing K would alter the tail and bucket fields if the
  // block were still being updated.
  std::vector<uint8_t> before(host_ptr(P(b)), host_ptr(P(b)) + dcb::USED_BYTES);
  Ref pos = NIL;
  EXPECT_EQ(FINDATOM("K", &pos, d), 1);
  EXPECT_EQ(name(pos), "K");
  EXPECT_EQ(out(), "***> INITPTR(): bad dcb link in directory.\n");
  EXPECT_EQ(FINDATOM("M", &pos, d), 0);
  INTERN("M", pos, d);
  // The output of the FINDATOM before was not taken, so this message is searched for within the
  // text.
  EXPECT_NE(out().find("***> UPDTDCB(): bad directory link.\n"), std::string::npos);
  EXPECT_EQ(chain(d), (std::vector<std::string>{"$", "$$", "K", "M"}));
  ASSERT_EQ(FINDATOM("K", &pos, d), 1);
  EXPECT_EQ(UNHANG(pos), T);
  out();
  EXPECT_EQ(chain(d), (std::vector<std::string>{"$", "$$", "M"}));
  EXPECT_EQ(std::vector<uint8_t>(host_ptr(P(b)), host_ptr(P(b)) + dcb::USED_BYTES), before);
}

TEST_F(Dcb, RandomInsertionsAndRemovalsKeepTheIndexExact) {
  // First characters from every kind of bucket: below "A", upper case,
  // lower case of the same letters, above "Z", and high bytes.
  const std::string initials = "0$9ABMYZabmyz[_~\xC4\xFF";
  const std::string seconds = "0AZaz_";
  // The fixed seed gives the same sequence in every run, so a reported step can be reproduced.
  std::mt19937 rng(4);
  Model model = {"$", "$$"};
  std::map<std::string, Ref> syms;
  for (const auto& n : model) syms[n] = intern_in(n.c_str(), d);
  for (int step = 0; step < 3000; step++) {
    std::string n(1, initials[rng() % initials.size()]);
    // Adds 0 to 2 characters. With 18 initials that makes 18 * (1 + 6 + 36) = 774 possible names,
    // few enough for 3000 steps to hit existing entries often.
    for (unsigned len = rng() % 3; len > 0; len--) n += seconds[rng() % seconds.size()];
    Ref pos = NULLREF;
    int found = FINDATOM(n.c_str(), &pos, d);
    ASSERT_EQ(found, int(model.count(n))) << n << " at step " << step;
    if (found) {
      ASSERT_EQ(pos, syms[n]);
      if (rng() % 2) {
        ASSERT_EQ(UNHANG(pos), T);
        model.erase(n);
        syms.erase(n);
      }
    } else {
      // The position is the hanger node of the greatest smaller name.
      auto it = model.lower_bound(n);
      // n is absent, so lower_bound gives the next greater name and its predecessor is the node to
      // insert after. With no smaller name, that place is the directory itself.
      if (it == model.begin())
        ASSERT_EQ(pos, d) << n;
      else
        ASSERT_EQ(name(car(pos)), *std::prev(it)) << n;
      syms[n] = INTERN(n.c_str(), pos, d);
      model.insert(n);
    }
    expect_consistent(d, model);
    // Stops at the first bad step, since a failure inside expect_consistent does not end this
    // loop.
    if (HasFatalFailure() || HasNonfatalFailure()) FAIL() << "after step " << step << " (" << n << ")";
  }
  EXPECT_EQ(out(), "");
}

}  // namespace
