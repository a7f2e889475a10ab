// Task boards: the ordering arithmetic, who may reach a board, what a move
// may do, what a delete takes along, and what each change pushes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "domain/card_details.hpp"
#include "domain/positions.hpp"
#include "support/test_kit.hpp"

using namespace orbisk;
using namespace orbisk::test;
using namespace std::chrono_literals;
namespace positions = orbisk::domain::positions;

namespace {

// ---- positions ----

struct PlaceCase {
  // Used both as the failure label and, through the naming lambda of the instantiation, as the
  // test's own name, so it must be a valid gtest identifier: letters, digits and underscores only.
  const char* name;
  // Positions already in the list, ascending, into which the new item goes.
  std::vector<double> others;
  double requested;  // NAN: append
  // Slot the new item is expected to take among `others`, counted from zero; equal to
  // `others.size()` when it lands at the end.
  std::size_t index;
  // Position the new item is expected to get; compared with `EXPECT_DOUBLE_EQ`, so a few ulps of
  // rounding pass.
  double position;
};

// Empty fixture that only binds `PlaceCase` as the parameter type for `TEST_P`.
class Placing : public ::testing::TestWithParam<PlaceCase> {};

// Each case either appends or places at a requested position, then checks the slot, the position
// and that the existing items kept their own positions.
TEST_P(Placing, LandsWhereAsked) {
  const auto& c = GetParam();
  // `std::isnan` picks the append path because NAN compares unequal to everything, itself
  // included, so `== NAN` could never select it.
  const auto placed = std::isnan(c.requested) ? positions::append(c.others)
                                              : positions::place(c.others, c.requested);
  EXPECT_EQ(placed.index, c.index);
  EXPECT_DOUBLE_EQ(placed.position, c.position);
  // Every case here leaves room in its gap, so a non-empty `renumbered` would mean existing items
  // were moved when they did not need to be.
  EXPECT_TRUE(placed.renumbered.empty());
}

// Traced expectations: an empty list starts at 1024 and an append adds 1024 to the last position
// (3072 gives 4096). A request at or below the first position, including 0 and -5, lands at half
// the first (1024 gives 512). A request equal to an existing position goes just after it, at the
// midpoint of its gap: 1536 between 1536 and 2048 gives 1792. A tie with the last position appends
// at 2048 + 1024 = 3072. A request strictly inside a gap, such as 1100, is kept as asked.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placing,
    ::testing::Values(PlaceCase{"append_to_empty", {}, NAN, 0, 1024},
                      PlaceCase{"append_after_3072", {1024, 2048, 3072}, NAN, 3, 4096},
                      PlaceCase{"first_before_1024", {1024, 2048}, 512, 0, 512},
                      PlaceCase{"first_asked_at_zero", {1024, 2048}, 0, 0, 512},
                      PlaceCase{"first_asked_below_zero", {1024}, -5, 0, 512},
                      PlaceCase{"middle", {1024, 2048}, 1536, 1, 1536},
                      PlaceCase{
                          "same_gap_twice_goes_after_the_first", {1024, 1536, 2048}, 1536, 2, 1792},
                      PlaceCase{"tie_with_last_appends", {1024, 2048}, 2048, 2, 3072},
                      PlaceCase{"kept_inside_its_gap", {1024, 2048}, 1100, 1, 1100}),
    [](const auto& info) { return std::string(info.param.name); });

// 60 drops into the gap right after the first item: every result keeps the
// items positive, distinct and in drop order, which needs renumbering.
TEST(Placing, SixtyInsertsIntoOneGapStayDistinct) {
  // Starts with one gap 1024 wide; each drop halves the part of it next to the first item.
  std::vector<double> list{1024, 2048};
  int renumbered = 0;
  for (int i = 0; i < 60; ++i) {
    // Always asks between the first two items, so the gap being split keeps shrinking until
    // `place` gives up on it and renumbers.
    const double asked = positions::between(list[0], list[1]);
    // The result carries either a new position to insert at `index`, or a whole replacement list
    // in `renumbered`.
    const auto placed = positions::place(list, asked);
    ASSERT_EQ(placed.index, 1u) << "insert " << i;
    // A renumbered list already holds the new item, so it replaces `list` outright and the insert
    // branch is skipped; inserting as well would leave 63 items and fail the size check below.
    if (!placed.renumbered.empty()) {
      ++renumbered;
      list = placed.renumbered;
    } else {
      list.insert(list.begin() + 1, placed.position);
    }
    // The list must stay strictly ascending, checked after every drop.
    ASSERT_TRUE(std::is_sorted(list.begin(), list.end())) << "insert " << i;
    // `adjacent_find` on a sorted list finds equal neighbours only, so this checks that every
    // position is distinct.
    ASSERT_EQ(std::adjacent_find(list.begin(), list.end()), list.end()) << "insert " << i;
    // Renumbering must not push the first item down to zero or below.
    ASSERT_GT(list.front(), 0);
  }
  // The 2 starting items plus 60 drops give 62.
  EXPECT_EQ(list.size(), 62u);
  // Sixty halvings of a 1024 gap are more than a double can represent distinctly, so at least one
  // renumbering is expected.
  EXPECT_GE(renumbered, 1);
}

// ---- service ----

std::string id_of(const json& record) { return record["id"].get<std::string>(); }

// One service with two accounts in the same workspace (`owner`, `mate`) and one account in a
// workspace of its own (`outsider`).
struct Team {
  TestService svc;
  Account owner, mate, outsider;
  // `mate` is joined through `owner`, so it is in the owner's workspace; `outsider` signs up
  // separately and starts its own.
  Team() {
    owner = svc.signup("owner@example.test", "Acme");
    mate = svc.join(owner, "mate@example.test");
    outsider = svc.signup("outsider@example.test", "Other");
  }
  // Every board route sits under "/chat"; the account's token authenticates the call, and an empty
  // optional sends no body.
  Reply call(const std::string& method, const std::string& path, const Account& as,
             const std::optional<json>& body = std::nullopt) {
    return svc.request(method, "/chat" + path, body, as.token);
  }
  // Creates through a POST and returns the object under `key`; it uses `EXPECT`, not `ASSERT`, so
  // a failed create is reported and the test continues with whatever came back.
  json made(const std::string& path, const Account& as, const json& body, const char* key) {
    auto r = call("POST", path, as, body);
    EXPECT_EQ(r.status, 201) << path << ": " << r.body;
    return r.json[key];
  }
  // The only helper taking an account, so boards can be made in the outsider's workspace; lists
  // and cards below are always made by the owner.
  std::string board(const Account& as, const std::string& name = "Roadmap") {
    return id_of(made("/task-boards", as, {{"name", name}}, "board"));
  }
  std::string list(const std::string& board, const std::string& name) {
    return id_of(made("/task-boards/" + board + "/lists", owner, {{"name", name}}, "list"));
  }
  std::string card(const std::string& list, const std::string& title) {
    return id_of(made("/task-lists/" + list + "/cards", owner, {{"title", title}}, "card"));
  }
  // Titles of a list's cards in board order.
  std::vector<std::string> titles(const std::string& board, const std::string& list) {
    // Reads the whole board, whose cards from every list come back in one array, then keeps the
    // ones of `list`.
    auto r = call("GET", "/task-boards/" + board, owner);
    EXPECT_EQ(r.status, 200) << r.body;
    std::vector<std::pair<double, std::string>> cards;
    for (const auto& c : r.json["cards"])
      if (c["listId"] == list) cards.emplace_back(c["position"].get<double>(), c["title"]);
    // Pairs sort by position first, so the resulting titles follow board order; equal positions
    // would fall back to title order, which is why they are flagged below.
    std::sort(cards.begin(), cards.end());
    std::vector<std::string> out;
    for (std::size_t i = 0; i < cards.size(); ++i) {
      if (i > 0) {
        // With the list sorted, a pair of equal positions would sit side by side, so comparing
        // neighbours catches every duplicate.
        EXPECT_LT(cards[i - 1].first, cards[i].first) << "positions must be distinct";
      }
      out.push_back(cards[i].second);
    }
    return out;
  }
};

TEST(Boards, OnlyMembersOfTheWorkspaceReachABoardAndItsParts) {
  Team t;
  const auto board = t.board(t.owner);
  const auto list = t.list(board, "Doing");
  const auto card = t.card(list, "Ship it");
  // A member of the same workspace reads the board, so the 404s below come from the outsider's
  // workspace and not from the board itself.
  EXPECT_EQ(t.call("GET", "/task-boards/" + board, t.mate).status, 200);
  struct Probe {
    const char* method;
    std::string path;
    json body;
  };
  // One request per kind of route (board, list, card, card details, checklist), each aimed at a
  // real id from the owner's workspace.
  const std::vector<Probe> probes = {
      {"GET", "/task-boards/" + board, nullptr},
      {"PATCH", "/task-boards/" + board, {{"name", "Mine"}}},
      {"DELETE", "/task-boards/" + board, nullptr},
      {"POST", "/task-boards/" + board + "/lists", {{"name", "x"}}},
      {"PATCH", "/task-lists/" + list, {{"name", "x"}}},
      {"POST", "/task-lists/" + list + "/cards", {{"title", "x"}}},
      {"PATCH", "/task-cards/" + card, {{"title", "x"}}},
      {"DELETE", "/task-cards/" + card, nullptr},
      {"GET", "/task-cards/" + card + "/details", nullptr},
      {"POST", "/task-cards/" + card + "/checklists", {{"title", "Checklist"}}},
  };
  // The outsider gets 404 on every probe, and each failure names its route.
  for (const auto& p : probes) {
    // `nullptr` bodies in the table are sent as no body at all.
    auto r = t.call(p.method, p.path, t.outsider,
                    p.body.is_null() ? std::nullopt : std::optional<json>(p.body));
    EXPECT_EQ(r.status, 404) << p.method << " " << p.path << ": " << r.body;
  }
  // The outsider's board listing shows nothing of the owner's boards.
  EXPECT_EQ(t.call("GET", "/task-boards", t.outsider).json["boards"].size(), 0u);
  // A request with no token is refused as unauthenticated before any board lookup.
  EXPECT_EQ(t.svc.request("GET", "/chat/task-boards").status, 401);
  // Nothing changed on the owner's side.
  EXPECT_EQ(t.titles(board, list), std::vector<std::string>{"Ship it"});
}

TEST(Boards, BadMovesAndTextsAreRefused) {
  Team t;
  const auto board = t.board(t.owner);
  const auto list = t.list(board, "Doing");
  const auto card = t.card(list, "Ship it");
  // A list in the same workspace but on a different board: the move is refused with 400, not 404.
  const auto other_list = t.list(t.board(t.owner, "Other"), "Elsewhere");
  // Built by the outsider, so the owner's cases below reach into a workspace the owner does not
  // belong to.
  const auto foreign_board = t.board(t.outsider, "Theirs");
  const auto foreign_list = id_of(
      t.made("/task-boards/" + foreign_board + "/lists", t.outsider, {{"name", "L"}}, "list"));
  const auto foreign_card =
      id_of(t.made("/task-lists/" + foreign_list + "/cards", t.outsider, {{"title", "T"}}, "card"));
  struct Case {
    const char* name;
    std::string method, path;
    json body;
    int status;
    const char* error;  // "" : any text
  };
  // Moves across boards of one workspace are refused with 400; a list or card of another workspace
  // answers 404 with a named error. Names are limited to 120 characters (121 fail), an all-space
  // name counts as missing, and positions must be JSON numbers, not text.
  const std::vector<Case> cases = {
      {"to a list of another board",
       "POST",
       "/task-cards/" + card + "/move",
       {{"toListId", other_list}, {"position", 1024}},
       400,
       ""},
      {"to a list of another workspace",
       "POST",
       "/task-cards/" + card + "/move",
       {{"toListId", foreign_list}, {"position", 1024}},
       404,
       "List not found"},
      {"a card of another workspace",
       "POST",
       "/task-cards/" + foreign_card + "/move",
       {{"toListId", list}, {"position", 1024}},
       404,
       "Card not found"},
      {"position as text",
       "POST",
       "/task-cards/" + card + "/move",
       {{"toListId", list}, {"position", "1024"}},
       400,
       ""},
      {"board name too long",
       "POST",
       "/task-boards",
       {{"name", std::string(121, 'b')}},
       400,
       "Board name is too long"},
      {"board name of spaces",
       "POST",
       "/task-boards",
       {{"name", "   "}},
       400,
       "Board name is required"},
      {"label colour off the palette",
       "POST",
       "/task-cards/" + card + "/labels",
       {{"name", "Bug"}, {"color", "#000000"}},
       400,
       ""},
      {"assignee from another workspace",
       "PATCH",
       "/task-cards/" + card,
       {{"assigneeId", t.outsider.user_id}},
       400,
       ""},
  };
  // Every case is sent as the owner, so each refusal comes from the request itself and not from
  // access.
  for (const auto& c : cases) {
    auto r = t.call(c.method, c.path, t.owner, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    // `*c.error` tests the first character, so an empty string skips the text check.
    if (*c.error) {
      EXPECT_EQ(r.json.value("error", ""), c.error) << c.name;
    }
  }
  // A position too large for a double arrives as infinity.
  const std::string body = "{\"toListId\":\"" + list + "\",\"position\":1e999}";
  // The request is written by hand so that the body carries the literal `1e999` text;
  // `Content-Length` is taken from the body built just above.
  auto r = t.svc.raw("POST /chat/task-cards/" + card + "/move HTTP/1.1\r\nHost: " + t.svc.host() +
                     "\r\nAuthorization: Bearer " + t.owner.token +
                     "\r\nContent-Type: application/json\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  EXPECT_EQ(r.status, 400) << r.body;
  // After every refusal the card is still alone, in its own list, at the 1024 that the first card
  // of an empty list gets.
  auto loaded = t.call("GET", "/task-boards/" + board, t.owner).json;
  ASSERT_EQ(loaded["cards"].size(), 1u);
  EXPECT_EQ(loaded["cards"][0]["listId"], list);
  EXPECT_DOUBLE_EQ(loaded["cards"][0]["position"].get<double>(), 1024);
}

TEST(Boards, DeletingABoardTakesItsListsCardsAndDetails) {
  Team t;
  const auto board = t.board(t.owner);
  // A second board whose rows must survive, so the counts below show that the delete stayed within
  // one board.
  const auto keep = t.board(t.owner, "Keep");
  const auto list = t.list(board, "Doing");
  const auto card = t.card(list, "Ship it");
  const auto kept_card = t.card(t.list(keep, "Kept"), "Stay");
  // Adding a checklist and a comment answers 200, not 201, in this service.
  ASSERT_EQ(
      t.call("POST", "/task-cards/" + card + "/checklists", t.owner, json{{"title", "Checklist"}})
          .status,
      200);
  ASSERT_EQ(
      t.call("POST", "/task-cards/" + card + "/comments", t.owner, json{{"body", "<p>hi</p>"}})
          .status,
      200);
  // The board is deleted by `mate`, not its creator; a member of the workspace is enough.
  ASSERT_EQ(t.call("DELETE", "/task-boards/" + board, t.mate).status, 200);
  // The details of the deleted board's card are gone, as is its list.
  EXPECT_EQ(t.call("GET", "/task-cards/" + card + "/details", t.owner).status, 404);
  EXPECT_EQ(t.call("PATCH", "/task-lists/" + list, t.owner, json{{"name", "x"}}).status, 404);
  // The other board's card still answers, so the delete did not reach past its own board.
  EXPECT_EQ(t.call("GET", "/task-cards/" + kept_card + "/details", t.owner).status, 200);
  auto& db = t.svc.state().db;
  // `guard` holds the database lock for the rest of the test, which covers every query below.
  auto guard = db.lock();
  // The other board keeps one list, one card (with its "created" line) and no
  // checklist or comment.
  const std::vector<std::pair<const char*, std::int64_t>> left = {{"task_lists", 1},
                                                                  {"task_cards", 1},
                                                                  {"task_checklists", 0},
                                                                  {"task_comments", 0},
                                                                  {"task_activities", 1}};
  // Each table is counted in full, so a leftover row from the deleted board shows up as a count
  // one too high.
  for (const auto& [table, count] : left) {
    auto row = db.query(std::string("SELECT COUNT(*) FROM ") + table);
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.integer(0), count) << table << " keeps only the other board's rows";
  }
}

TEST(Boards, ChangesReachOtherMembersWithTheirActor) {
  Team t;
  // Both sockets connect and authenticate before anything is made, so every push of this test can
  // reach them.
  SocketClient mate(t.svc.port()), outsider(t.svc.port());
  ASSERT_TRUE(mate.authenticate(t.mate.token));
  ASSERT_TRUE(outsider.authenticate(t.outsider.token));
  const auto board = t.board(t.owner);
  const auto todo = t.list(board, "To do");
  const auto done = t.list(board, "Done");
  const auto card = t.card(todo, "Ship it");
  auto r = t.call("POST", "/task-cards/" + card + "/move", t.owner,
                  json{{"toListId", done}, {"position", 1024}});
  ASSERT_EQ(r.status, 200) << r.body;
  // The mate, another member of the workspace, receives the move made by the owner, tagged with
  // the owner as actor.
  auto moved = mate.wait_for("task-card-moved");
  ASSERT_TRUE(moved);
  EXPECT_EQ((*moved)["actorId"], t.owner.user_id);
  EXPECT_EQ((*moved)["card"]["listId"], done);
  // The pushed card carries the same `updatedAt` the mover got in its reply, and that is later
  // than its `createdAt`.
  EXPECT_EQ((*moved)["card"]["updatedAt"], r.json["card"]["updatedAt"]);
  EXPECT_GT((*moved)["card"]["updatedAt"].get<std::int64_t>(),
            (*moved)["card"]["createdAt"].get<std::int64_t>());
  // Activities come back newest first, so entry 0 is the move, naming both lists by name.
  auto details = t.call("GET", "/task-cards/" + card + "/details", t.mate).json["details"];
  ASSERT_FALSE(details["activities"].empty());
  EXPECT_EQ(details["activities"][0]["message"], "moved this card from To do to Done");
  EXPECT_EQ(details["activities"][0]["createdBy"], t.owner.user_id);

  auto checklist =
      t.call("POST", "/task-cards/" + card + "/checklists", t.owner, json{{"title", "Checklist"}});
  // Adding a checklist answers with the whole card details; the new checklist is the first and
  // only one.
  const auto checklist_id = checklist.json["details"]["checklists"][0]["id"].get<std::string>();
  auto item = t.call("POST", "/task-checklists/" + checklist_id + "/items", t.owner,
                     json{{"text", "Write notes"}});
  const auto item_id = item.json["details"]["checklists"][0]["items"][0]["id"].get<std::string>();
  // `mate` ticks an item it did not create; any member of the workspace may.
  auto ticked =
      t.call("PATCH", "/task-checklist-items/" + item_id, t.mate, json{{"checked", true}});
  ASSERT_EQ(ticked.status, 200) << ticked.body;
  EXPECT_EQ(ticked.json["details"]["checklists"][0]["items"][0]["checked"], true);
  // A change to a checklist item is pushed as a details update naming the card.
  auto announced = mate.wait_for("task-card-details-updated");
  ASSERT_TRUE(announced);
  EXPECT_EQ((*announced)["cardId"], card);
  // Nothing of the move reached the outsider's socket within 300 ms.
  EXPECT_FALSE(outsider.wait_for("task-card-moved", 300ms));
}

// Drops into one gap until it is too narrow: the list is renumbered, the
// renumbered cards reach everyone (the mover too) under the system actor,
// and the order is the order of the drops.
TEST(Boards, NarrowGapsAreRenumberedForEveryone) {
  Team t;
  SocketClient owner(t.svc.port());
  ASSERT_TRUE(owner.authenticate(t.owner.token));
  const auto board = t.board(t.owner);
  const auto list = t.list(board, "Doing");
  t.card(list, "first");
  t.card(list, "last");
  std::vector<std::string> expected{"first", "last"};
  // The gap around "first": `low` is its position, `high` the position of the card dropped just
  // after it (at the start, "last").
  double low = 1024, high = 2048;
  for (int i = 0; i < 24; ++i) {
    const auto name = "drop " + std::to_string(i);
    // Each card is made first, which appends it, and then moved into the gap.
    const auto card = t.card(list, name);
    auto r = t.call("POST", "/task-cards/" + card + "/move", t.owner,
                    json{{"toListId", list}, {"position", (low + high) / 2}});
    ASSERT_EQ(r.status, 200) << r.body;
    // Each drop lands directly after "first", so the newest drop comes first and the oldest ends
    // up next to "last".
    expected.insert(expected.begin() + 1, name);
    // Narrowing `high` to the card just placed is what shrinks the gap on every round.
    high = r.json["card"]["position"].get<double>();
    // The next drop goes between "first" and the one just placed.
    auto loaded = t.call("GET", "/task-boards/" + board, t.owner).json["cards"];
    for (const auto& c : loaded)
      if (c["title"] == "first") low = c["position"].get<double>();
  }
  // Titles come back by position, so this checks both the order of the drops and, through
  // `titles`, that all positions are distinct.
  EXPECT_EQ(t.titles(board, list), expected);
  bool system_seen = false;
  // Renumbering pushes moves with actor "system"; the owner's own socket receives them, although
  // the owner made every move.
  for (const auto& f : owner.collect("task-card-moved", 500ms))
    system_seen = system_seen || f["actorId"] == "system";
  EXPECT_TRUE(system_seen);
}

// Two members drop into the same gap: both land there, in the order the
// service received them, with distinct positions.
TEST(Boards, TwoDropsIntoTheSameGapKeepTheirOrder) {
  // "a" and "b" get 1024 and 2048; "x" and "y" are appended after them and only then moved.
  Team t;
  const auto board = t.board(t.owner);
  const auto list = t.list(board, "Doing");
  t.card(list, "a");
  t.card(list, "b");
  const auto x = t.card(list, "x");
  const auto y = t.card(list, "y");
  // Both moves ask for 1536, the midpoint between "a" and "b". `x` lands there first; `y` ties
  // with it and goes just after it, as in the placing cases.
  for (const auto& [card, as] : {std::pair{x, t.owner}, std::pair{y, t.mate}}) {
    auto r = t.call("POST", "/task-cards/" + card + "/move", as,
                    json{{"toListId", list}, {"position", 1536}});
    ASSERT_EQ(r.status, 200) << r.body;
  }
  // Result: "x" before "y" because the owner's request was served first.
  EXPECT_EQ(t.titles(board, list), (std::vector<std::string>{"a", "x", "y", "b"}));
}

// ---- card attachments ----

// Uploads "hello card" (Base64 below) to a card as `as`.
Reply upload_to_card(Team& t, const Account& as, const std::string& card,
                     const std::string& name = "notes.txt") {
  // Uploads go to "/upload" outside "/chat", with the file content sent as Base64 in `fileData`
  // and the card named as target.
  return t.svc.post("/upload",
                    {{"targetType", "task-card"},
                     {"targetId", card},
                     {"fileName", name},
                     {"contentType", "text/plain"},
                     {"fileData", "aGVsbG8gY2FyZA=="}},
                    as.token);
}

std::filesystem::path stored_file(Team& t, const json& file) {
  // An upload is stored on disk under the service's data directory, in "uploads", by the key the
  // upload reply returns.
  return t.svc.data_dir() / "uploads" / file["key"].get<std::string>();
}

TEST(CardAttachments, OnlyTheWorkspaceUploadsAttachesAndSeesThem) {
  Team t;
  const auto board = t.board(t.owner);
  const auto card = t.card(t.list(board, "Doing"), "Ship it");
  // The mate uploads, which makes the mate the uploader that the attach checks below rely on.
  auto up = upload_to_card(t, t.mate, card);
  ASSERT_EQ(up.status, 201) << up.body;
  const auto file = up.json["file"];
  // The file is written to disk at upload time, before it is attached anywhere.
  EXPECT_TRUE(std::filesystem::exists(stored_file(t, file)));
  // Uploaded but not attached yet: the card shows nothing.
  EXPECT_TRUE(t.call("GET", "/task-cards/" + card + "/details", t.owner)
                  .json["details"]["attachments"]
                  .empty());
  // Only its uploader attaches it; the outsider cannot even reach the card.
  EXPECT_EQ(t.call("POST", "/task-cards/" + card + "/attachments", t.owner,
                   json{{"attachmentId", file["id"]}})
                .status,
            400);
  // The outsider gets 404 because it cannot reach the card at all, not because of who uploaded the
  // file.
  EXPECT_EQ(t.call("POST", "/task-cards/" + card + "/attachments", t.outsider,
                   json{{"attachmentId", file["id"]}})
                .status,
            404);
  // Attaching requires the card's workspace and the uploader; both hold for `mate`.
  auto attached = t.call("POST", "/task-cards/" + card + "/attachments", t.mate,
                         json{{"attachmentId", file["id"]}});
  ASSERT_EQ(attached.status, 200) << attached.body;
  // Attaching again adds nothing.
  attached = t.call("POST", "/task-cards/" + card + "/attachments", t.mate,
                    json{{"attachmentId", file["id"]}});
  ASSERT_EQ(attached.status, 200) << attached.body;
  // After attaching twice the card lists the file once and logs one "attached" line above its
  // "created" line.
  auto seen = t.call("GET", "/task-cards/" + card + "/details", t.owner).json["details"];
  ASSERT_EQ(seen["attachments"].size(), 1u);
  EXPECT_EQ(seen["attachments"][0]["id"], file["id"]);
  EXPECT_EQ(seen["attachments"][0]["name"], "notes.txt");
  EXPECT_EQ(seen["activities"][0]["message"], "attached notes.txt");
  EXPECT_EQ(seen["activities"][1]["message"], "created this card in Doing");

  // Nobody outside the workspace uploads to the card or reads its details.
  auto foreign = upload_to_card(t, t.outsider, card);
  EXPECT_EQ(foreign.status, 404) << foreign.body;
  EXPECT_EQ(t.call("GET", "/task-cards/" + card + "/details", t.outsider).status, 404);
  // A card's file cannot go out with a message of a channel.
  const auto general = t.svc.general_channel(t.mate);
  // A channel message may not take a card's file as its attachment; the mate, who uploaded it, is
  // refused as well.
  auto message =
      t.svc.post("/chat/channels/" + general + "/messages",
                 {{"text", "<p>look</p>"}, {"attachmentIds", {file["id"]}}}, t.mate.token);
  EXPECT_EQ(message.status, 400) << message.body;

  // Detaching is allowed to the owner, who did not upload the file.
  auto detached = t.call(
      "DELETE", "/task-cards/" + card + "/attachments/" + file["id"].get<std::string>(), t.owner);
  ASSERT_EQ(detached.status, 200) << detached.body;
  EXPECT_TRUE(detached.json["details"]["attachments"].empty());
  // Detaching removes the stored file from disk, not just the link to the card.
  EXPECT_FALSE(std::filesystem::exists(stored_file(t, file)));
  // The public URL is cut down to its path from "/cdn/" so it is fetched from the test service;
  // after detaching it answers 404.
  EXPECT_EQ(
      t.svc.get(file["url"].get<std::string>().substr(file["url"].get<std::string>().find("/cdn/")))
          .status,
      404);
}

// Deleting a card, its list or its board deletes the card's files, and only those.
class DeletingTakesTheFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(DeletingTakesTheFiles, OfTheDeletedCardsOnly) {
  Team t;
  const auto board = t.board(t.owner);
  const auto list = t.list(board, "Doing");
  const auto card = t.card(list, "Ship it");
  // A card on another board whose files must survive each kind of delete.
  const auto kept = t.card(t.list(t.board(t.owner, "Keep"), "Kept"), "Stay");
  std::vector<json> gone_files, kept_files;
  // Each card gets two uploads, "a.txt" and "b.txt"; only the first is attached, so both kinds of
  // file are covered.
  for (const auto& [target, files] : {std::pair{card, &gone_files}, std::pair{kept, &kept_files}}) {
    for (const char* name : {"a.txt", "b.txt"}) {
      auto up = upload_to_card(t, t.owner, target, name);
      ASSERT_EQ(up.status, 201) << up.body;
      files->push_back(up.json["file"]);
    }
    // One attached, one only uploaded: both belong to the card.
    ASSERT_EQ(t.call("POST", "/task-cards/" + target + "/attachments", t.owner,
                     json{{"attachmentId", files->front()["id"]}})
                  .status,
              200);
  }
  const std::string scope = GetParam();
  // The parameter picks how wide the delete reaches; every scope contains the card.
  const auto path = scope == "card"   ? "/task-cards/" + card
                    : scope == "list" ? "/task-lists/" + list
                                      : "/task-boards/" + board;
  // Deleted by the mate, another member, for every scope.
  ASSERT_EQ(t.call("DELETE", path, t.mate).status, 200);
  for (const auto& f : gone_files)
    EXPECT_FALSE(std::filesystem::exists(stored_file(t, f))) << scope << " " << f["name"];
  for (const auto& f : kept_files)
    EXPECT_TRUE(std::filesystem::exists(stored_file(t, f))) << scope << " " << f["name"];
  auto& db = t.svc.state().db;
  auto guard = db.lock();
  // Two rows left: the kept card's two files, attached or not; all rows of the deleted card are
  // gone.
  auto row = db.query("SELECT COUNT(*) FROM attachments");
  ASSERT_TRUE(row.next());
  EXPECT_EQ(row.integer(0), 2);
}

// Runs the same test with the card, its list and its board as the thing deleted.
INSTANTIATE_TEST_SUITE_P(Scopes, DeletingTakesTheFiles, ::testing::Values("card", "list", "board"));

TEST(Boards, LabelsComeFromThePalette) {
  // Lowercase hex colours in the palette pass; an extra trailing character or a colour name fails.
  EXPECT_TRUE(domain::card_details::valid_colour("#3d7a57"));
  EXPECT_TRUE(domain::card_details::valid_colour("#579dff"));
  EXPECT_FALSE(domain::card_details::valid_colour("#3D7A57x"));
  EXPECT_FALSE(domain::card_details::valid_colour("red"));
}

}  // namespace
