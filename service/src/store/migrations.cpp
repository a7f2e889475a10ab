// Versioned schema migrations. Each entry runs once, inside a transaction that records its
// version in schema_migrations and raises `PRAGMA user_version` to the highest one applied. Never
// edit an applied entry: add a new one (a new resource family adds its tables here).
#include "store/migrations.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/log.hpp"

namespace orbisk::store {
namespace {

// Builds the list once, on the first call, as a function-local static, whose initialization C++
// runs only once even with several threads; each later call returns the same vector. Entries are
// in ascending version order and migrate walks them in that order, so an entry may use whatever an
// earlier one made, and each entry's SQL is one script of several statements.
const std::vector<Migration>& list() {
  // Some entries move data as well as changing the schema. Migration 3 gives each member the count
  // of messages after its last_read_seq that others wrote and that are not deleted. Migration 9
  // flags, in each workspace, only its oldest non-DM channel named general. Migration 20 counts
  // each channel's top-level posts and stores per member read_base as post_count minus the old
  // unread_count: with 10 top-level posts and 3 unread a member gets read_base 7, and post_count
  // minus read_base still gives 3; then unread_count is dropped.
  static const std::vector<Migration> list = {
      {1, "accounts, workspaces, channels and messages", R"SQL(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  first_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  timezone TEXT NOT NULL DEFAULT 'UTC',
  created_at INTEGER NOT NULL,
  last_seen_at INTEGER,
  status_text TEXT,
  status_emoji TEXT,
  pause_notifications INTEGER NOT NULL DEFAULT 0,
  sessions_valid_after INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE orgs (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  team_size TEXT,
  timezone TEXT,
  created_by TEXT REFERENCES users(id),
  created_at INTEGER NOT NULL,
  subscription_status TEXT NOT NULL DEFAULT 'none'
);
CREATE TABLE memberships (
  org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL CHECK (role IN ('owner','admin','member')),
  joined_at INTEGER NOT NULL,
  PRIMARY KEY (org_id, user_id)
);
CREATE INDEX memberships_user ON memberships(user_id);
CREATE TABLE channels (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT,
  is_public INTEGER NOT NULL DEFAULT 1,
  is_dm INTEGER NOT NULL DEFAULT 0,
  dm_key TEXT,
  created_by TEXT,
  created_at INTEGER NOT NULL,
  deleted_at INTEGER
);
CREATE INDEX channels_org ON channels(org_id);
CREATE UNIQUE INDEX channels_dm ON channels(org_id, dm_key) WHERE dm_key IS NOT NULL;
CREATE TABLE channel_members (
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  joined_at INTEGER NOT NULL,
  last_read_seq INTEGER NOT NULL DEFAULT 0,
  last_read_at INTEGER,
  PRIMARY KEY (channel_id, user_id)
);
CREATE INDEX channel_members_user ON channel_members(user_id);
-- Message ids only grow (AUTOINCREMENT never reuses one), so a message's id
-- is also its channel's sequence number: it grows with each new message of
-- the channel, as the client expects ("a positive numeric id doubles as its
-- sequence number").
CREATE TABLE messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  text TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  edited_at INTEGER,
  deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX messages_channel ON messages(channel_id, id);
CREATE TABLE revoked_tokens (
  jti TEXT PRIMARY KEY,
  expires_at INTEGER NOT NULL
);
CREATE TABLE invitations (
  id TEXT PRIMARY KEY,
  token TEXT NOT NULL UNIQUE,
  org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  inviter_id TEXT NOT NULL,
  email TEXT NOT NULL COLLATE NOCASE,
  status TEXT NOT NULL DEFAULT 'pending',
  replaced_by TEXT,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  accepted_at INTEGER,
  accepted_by TEXT
);
CREATE INDEX invitations_email ON invitations(email);
CREATE TABLE reset_codes (
  email TEXT PRIMARY KEY COLLATE NOCASE,
  code_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  to_email TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  data TEXT NOT NULL DEFAULT '{}',
  created_at INTEGER NOT NULL
);
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)SQL"},
      {2, "session generation: a password reset ends every earlier session", R"SQL(
ALTER TABLE users ADD COLUMN session_generation INTEGER NOT NULL DEFAULT 0;
)SQL"},
      {3, "unread counts kept per member instead of counted on every post", R"SQL(
ALTER TABLE channel_members ADD COLUMN unread_count INTEGER NOT NULL DEFAULT 0;
UPDATE channel_members SET unread_count = (
  SELECT COUNT(*) FROM messages m WHERE m.channel_id = channel_members.channel_id
  AND m.id > channel_members.last_read_seq AND m.user_id != channel_members.user_id AND m.deleted = 0);
)SQL"},
      {4, "checkout sessions of the hosted payment page", R"SQL(
CREATE TABLE checkout_sessions (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  plan_id TEXT NOT NULL,
  return_url TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open','paid','cancelled')),
  created_at INTEGER NOT NULL,
  settled_at INTEGER
);
CREATE INDEX checkout_sessions_org ON checkout_sessions(org_id);
ALTER TABLE orgs ADD COLUMN plan_id TEXT;
)SQL"},
      {5, "access requests, questionnaire answers and hourly request counts", R"SQL(
CREATE TABLE access_requests (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  email TEXT NOT NULL COLLATE NOCASE,
  status TEXT NOT NULL DEFAULT 'pending',
  created_at INTEGER NOT NULL
);
CREATE INDEX access_requests_by_org ON access_requests (org_id, status);
CREATE TABLE onboarding_answers (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  primary_use_case TEXT NOT NULL DEFAULT '',
  role_in_company TEXT NOT NULL DEFAULT '',
  referral_source TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE TABLE request_attempts (
  kind TEXT NOT NULL,
  subject TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX request_attempts_by_subject ON request_attempts (kind, subject, at);
)SQL"},
      {6, "attachments of uploaded files, with their audio transcodes", R"SQL(
-- Earlier builds created this table at start-up; IF NOT EXISTS keeps their data.
CREATE TABLE IF NOT EXISTS attachments (
  id TEXT PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  target_type TEXT NOT NULL,
  name TEXT NOT NULL,
  size INTEGER NOT NULL,
  content_type TEXT NOT NULL,
  uploaded_by TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  message_id INTEGER REFERENCES messages(id) ON DELETE SET NULL,
  transcoded_key TEXT UNIQUE,
  transcoded_content_type TEXT,
  transcode_status TEXT CHECK (transcode_status IN ('pending','processing','ready','failed')),
  transcode_error TEXT
);
CREATE INDEX IF NOT EXISTS attachments_message ON attachments(message_id);
CREATE INDEX IF NOT EXISTS attachments_unfinished ON attachments(transcode_status)
  WHERE transcode_status IN ('pending','processing');
)SQL"},
      {7, "thread replies: messages that name their parent message", R"SQL(
ALTER TABLE messages ADD COLUMN parent_id INTEGER REFERENCES messages(id);
CREATE INDEX messages_thread ON messages (parent_id, id) WHERE parent_id IS NOT NULL;
)SQL"},
      {8, "reactions, pins and bookmarks of messages", R"SQL(
CREATE TABLE reactions (
  message_id INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  emoji TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (message_id, user_id, emoji)
);
CREATE TABLE pins (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  message_id INTEGER NOT NULL UNIQUE REFERENCES messages(id) ON DELETE CASCADE,
  pinned_by TEXT NOT NULL,
  pinned_at INTEGER NOT NULL
);
CREATE INDEX pins_channel ON pins(channel_id);
CREATE TABLE bookmarks (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  message_id INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  UNIQUE (user_id, message_id)
);
CREATE INDEX bookmarks_channel ON bookmarks(user_id, channel_id);
)SQL"},
      {9, "the undeletable general channel, and polls with one vote per member", R"SQL(
ALTER TABLE channels ADD COLUMN is_general INTEGER NOT NULL DEFAULT 0;
UPDATE channels SET is_general = 1 WHERE is_dm = 0 AND name = 'general' AND id IN (
  SELECT id FROM channels c WHERE c.org_id = channels.org_id AND c.is_dm = 0 AND c.name = 'general'
  ORDER BY c.created_at LIMIT 1);
CREATE TABLE polls (
  message_id INTEGER PRIMARY KEY REFERENCES messages(id) ON DELETE CASCADE,
  question TEXT NOT NULL,
  created_by TEXT NOT NULL
);
CREATE TABLE poll_options (
  message_id INTEGER NOT NULL REFERENCES polls(message_id) ON DELETE CASCADE,
  option_id TEXT NOT NULL,
  position INTEGER NOT NULL,
  label TEXT NOT NULL,
  PRIMARY KEY (message_id, option_id)
);
CREATE TABLE poll_votes (
  message_id INTEGER NOT NULL REFERENCES polls(message_id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  option_id TEXT NOT NULL,
  voted_at INTEGER NOT NULL,
  PRIMARY KEY (message_id, user_id)
);
)SQL"},
      {10, "password changes keep the changing session; reviews and revocations are dated", R"SQL(
-- A password change starts a new session generation; the session that made
-- the change carries over into it by its token id.
CREATE TABLE carried_sessions (
  jti TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  generation INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX carried_sessions_user ON carried_sessions(user_id);
ALTER TABLE access_requests ADD COLUMN reviewed_at INTEGER;
ALTER TABLE access_requests ADD COLUMN reviewed_by TEXT;
ALTER TABLE invitations ADD COLUMN revoked_at INTEGER;
)SQL"},
      {11, "the sender's own id of a message, so a repeated send is stored once", R"SQL(
ALTER TABLE messages ADD COLUMN client_message_id TEXT;
CREATE UNIQUE INDEX messages_client_id ON messages (channel_id, user_id, client_message_id)
  WHERE client_message_id IS NOT NULL;
)SQL"},
      {12, "task boards: lists, cards, labels, checklists, comments and card activity", R"SQL(
CREATE TABLE task_boards (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  created_by TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX task_boards_org ON task_boards(org_id, created_at);
CREATE TABLE task_lists (
  id TEXT PRIMARY KEY,
  board_id TEXT NOT NULL REFERENCES task_boards(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  position REAL NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX task_lists_board ON task_lists(board_id, position);
CREATE TABLE task_cards (
  id TEXT PRIMARY KEY,
  board_id TEXT NOT NULL REFERENCES task_boards(id) ON DELETE CASCADE,
  list_id TEXT NOT NULL REFERENCES task_lists(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  description TEXT,
  assignee_id TEXT,
  due_date INTEGER,
  position REAL NOT NULL,
  created_by TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX task_cards_list ON task_cards(list_id, position);
CREATE INDEX task_cards_board ON task_cards(board_id);
CREATE TABLE task_labels (
  id TEXT PRIMARY KEY,
  board_id TEXT NOT NULL REFERENCES task_boards(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  color TEXT NOT NULL,
  created_by TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX task_labels_board ON task_labels(board_id);
CREATE TABLE task_card_labels (
  card_id TEXT NOT NULL REFERENCES task_cards(id) ON DELETE CASCADE,
  label_id TEXT NOT NULL REFERENCES task_labels(id) ON DELETE CASCADE,
  added_at INTEGER NOT NULL,
  PRIMARY KEY (card_id, label_id)
);
CREATE TABLE task_checklists (
  id TEXT PRIMARY KEY,
  card_id TEXT NOT NULL REFERENCES task_cards(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  position REAL NOT NULL,
  created_by TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX task_checklists_card ON task_checklists(card_id);
CREATE TABLE task_checklist_items (
  id TEXT PRIMARY KEY,
  checklist_id TEXT NOT NULL REFERENCES task_checklists(id) ON DELETE CASCADE,
  text TEXT NOT NULL,
  checked INTEGER NOT NULL DEFAULT 0,
  position REAL NOT NULL,
  created_by TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX task_checklist_items_list ON task_checklist_items(checklist_id);
CREATE TABLE task_comments (
  id TEXT PRIMARY KEY,
  card_id TEXT NOT NULL REFERENCES task_cards(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  created_by TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX task_comments_card ON task_comments(card_id, created_at);
CREATE TABLE task_activities (
  id TEXT PRIMARY KEY,
  card_id TEXT NOT NULL REFERENCES task_cards(id) ON DELETE CASCADE,
  created_by TEXT NOT NULL,
  message TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX task_activities_card ON task_activities(card_id, created_at);
)SQL"},
      {13, "attachments of task cards: a file belongs to a channel or to a card", R"SQL(
-- A card's file has no channel, so the table is rebuilt with channel_id
-- optional and card_id beside it; exactly one of the two is set. Nothing
-- refers to attachments, so the copy keeps every row as it was.
CREATE TABLE attachments_rebuilt (
  id TEXT PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  channel_id TEXT REFERENCES channels(id) ON DELETE CASCADE,
  card_id TEXT REFERENCES task_cards(id) ON DELETE CASCADE,
  card_attached_at INTEGER,
  target_type TEXT NOT NULL,
  name TEXT NOT NULL,
  size INTEGER NOT NULL,
  content_type TEXT NOT NULL,
  uploaded_by TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  message_id INTEGER REFERENCES messages(id) ON DELETE SET NULL,
  transcoded_key TEXT UNIQUE,
  transcoded_content_type TEXT,
  transcode_status TEXT CHECK (transcode_status IN ('pending','processing','ready','failed')),
  transcode_error TEXT,
  CHECK ((channel_id IS NULL) <> (card_id IS NULL))
);
INSERT INTO attachments_rebuilt (id, key, channel_id, target_type, name, size, content_type,
  uploaded_by, created_at, message_id, transcoded_key, transcoded_content_type, transcode_status,
  transcode_error)
SELECT id, key, channel_id, target_type, name, size, content_type, uploaded_by, created_at,
  message_id, transcoded_key, transcoded_content_type, transcode_status, transcode_error
FROM attachments;
DROP TABLE attachments;
ALTER TABLE attachments_rebuilt RENAME TO attachments;
CREATE INDEX attachments_message ON attachments(message_id);
CREATE INDEX attachments_unfinished ON attachments(transcode_status)
  WHERE transcode_status IN ('pending','processing');
CREATE INDEX attachments_card ON attachments(card_id, card_attached_at) WHERE card_id IS NOT NULL;
)SQL"},
      {14, "posts of a workspace and their comments", R"SQL(
CREATE TABLE posts (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  author_id TEXT NOT NULL,
  title TEXT NOT NULL,
  content TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX posts_org ON posts(org_id, created_at);
CREATE TABLE post_comments (
  id TEXT PRIMARY KEY,
  post_id TEXT NOT NULL REFERENCES posts(id) ON DELETE CASCADE,
  author_id TEXT NOT NULL,
  content TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX post_comments_post ON post_comments(post_id, created_at);
)SQL"},
      {15, "activity feed items and notification keywords", R"SQL(
CREATE TABLE activity_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('mention','channel_mention','here_mention','keyword',
                                     'thread_reply','reaction')),
  source_type TEXT NOT NULL,
  source_id INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  message_id INTEGER NOT NULL,
  thread_id INTEGER,
  actor_user_id TEXT NOT NULL,
  emoji TEXT,
  occurred_at INTEGER NOT NULL,
  read_at INTEGER
);
CREATE INDEX activity_items_feed ON activity_items(user_id, org_id, id);
CREATE INDEX activity_items_source ON activity_items(source_id);
CREATE TABLE activity_keywords (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  keyword TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  UNIQUE (user_id, keyword COLLATE NOCASE)
);
)SQL"},
      {16, "calls of channels: one active call per channel, its participants and ringing", R"SQL(
CREATE TABLE calls (
  id TEXT PRIMARY KEY,
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  created_by TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('audio', 'video')),
  status TEXT NOT NULL,
  meeting_id TEXT NOT NULL,
  started_at INTEGER NOT NULL,
  ring_expires_at INTEGER NOT NULL,
  ring_done INTEGER NOT NULL DEFAULT 0,
  live_at INTEGER,
  ended_at INTEGER
);
-- At most one ringing or live call per channel.
CREATE UNIQUE INDEX calls_active ON calls(channel_id) WHERE status IN ('ringing', 'live');
CREATE INDEX calls_ringing ON calls(ring_expires_at) WHERE ring_done = 0;
CREATE TABLE call_participants (
  call_id TEXT NOT NULL REFERENCES calls(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL,
  status TEXT NOT NULL,
  joined_at INTEGER,
  left_at INTEGER,
  declined_at INTEGER,
  PRIMARY KEY (call_id, user_id)
);
)SQL"},
      {17, "app integrations: consent states, connections, routes and app-posted messages", R"SQL(
CREATE TABLE app_consent_states (
  state_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  provider TEXT NOT NULL,
  return_url TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER,
  grant_hash TEXT,
  grant_account TEXT,
  wrong_grants INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX app_consent_states_expiry ON app_consent_states(expires_at);
CREATE TABLE app_installations (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES orgs(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  provider TEXT NOT NULL,
  external_account_id TEXT NOT NULL,
  external_login TEXT NOT NULL,
  dev_stand_in INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (org_id, user_id, provider, external_account_id)
);
CREATE INDEX app_installations_org ON app_installations(org_id, created_at);
CREATE TABLE app_subscriptions (
  id TEXT PRIMARY KEY,
  installation_id TEXT NOT NULL REFERENCES app_installations(id) ON DELETE CASCADE,
  route_id TEXT,
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  resource_id TEXT NOT NULL,
  resource_name TEXT NOT NULL,
  events TEXT NOT NULL,
  list_ids TEXT,
  target TEXT,
  position INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX app_subscriptions_installation ON app_subscriptions(installation_id, position);
CREATE INDEX app_subscriptions_route ON app_subscriptions(route_id);
CREATE TABLE app_messages (
  message_id INTEGER PRIMARY KEY REFERENCES messages(id) ON DELETE CASCADE,
  provider TEXT NOT NULL,
  bot_name TEXT NOT NULL
);
)SQL"},
      {18, "the files browser lists a channel's files without walking its messages", R"SQL(
CREATE INDEX attachments_channel ON attachments(channel_id, message_id);
)SQL"},
      {19, "the attachments index by channel again where migration 13 came late and dropped it",
       R"SQL(
CREATE INDEX IF NOT EXISTS attachments_channel ON attachments(channel_id, message_id);
)SQL"},
      {20, "unread counts from a running count of each channel's posts and a base per member",
       R"SQL(
ALTER TABLE channels ADD COLUMN post_count INTEGER NOT NULL DEFAULT 0;
UPDATE channels SET post_count = (
  SELECT COUNT(*) FROM messages m WHERE m.channel_id = channels.id AND m.parent_id IS NULL);
ALTER TABLE channel_members ADD COLUMN read_base INTEGER NOT NULL DEFAULT 0;
UPDATE channel_members SET read_base = (
  SELECT c.post_count FROM channels c WHERE c.id = channel_members.channel_id) - unread_count;
ALTER TABLE channel_members DROP COLUMN unread_count;
)SQL"},
  };
  // A reference to the static is returned, so migrate and any caller of migrations() share one
  // vector that lives until the program exits.
  return list;
}

// Databases made before the runner recorded each version it applied hold only user_version, the
// highest version applied. Migrations that landed out of order can be missing below it, so a
// version at or below it counts as applied only when what it makes is in the schema.
struct Mark {
  int version;
  const char* kind;  // "table", "index" or "column" (`name` is "table.column")
  // For a table or index this is compared with sqlite_master.name; for a column it is split at the
  // first dot, the part before naming the table and the rest the column.
  const char* name;
};
// One object per migration, one that the migration makes, looked up by record_earlier_runs for
// each version at or below user_version. Versions 19 and 20 have no mark, so there they count as
// applied without a check. Migration 13 rebuilds attachments because SQLite's ALTER TABLE cannot
// make a NOT NULL column optional; dropping the old table drops its indexes too, so where 13 ran
// after 18 the index that marks 18 is gone, 18 is not recorded, and migrate makes the index again.
constexpr Mark kMarks[] = {
    {1, "table", "users"},
    {2, "column", "users.session_generation"},
    {3, "column", "channel_members.unread_count"},
    {4, "table", "checkout_sessions"},
    {5, "table", "access_requests"},
    {6, "index", "attachments_unfinished"},  // earlier builds made the table itself at start-up
    {7, "column", "messages.parent_id"},
    {8, "table", "reactions"},
    {9, "column", "channels.is_general"},
    {10, "table", "carried_sessions"},
    {11, "column", "messages.client_message_id"},
    {12, "table", "task_boards"},
    {13, "column", "attachments.card_id"},
    {14, "table", "posts"},
    {15, "table", "activity_items"},
    {16, "table", "calls"},
    {17, "table", "app_installations"},
    {18, "index", "attachments_channel"},
};

bool has(Database& db, const Mark& mark) {
  const std::string kind = mark.kind;
  // kind is copied into a std::string so that == compares the text; comparing the two const char*
  // pointers would compare addresses.
  if (kind == "column") {
    const std::string name = mark.name;
    // Column marks must hold a dot: without one, find gives npos, the table part becomes the whole
    // name and dot + 1 wraps to 0, so the column would be sought under that same name.
    const auto dot = name.find('.');
    return db
        .query("SELECT 1 FROM pragma_table_info(?) WHERE name = ?", name.substr(0, dot),
               name.substr(dot + 1))
        .next();
  }
  return db.query("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?", kind, mark.name)
      .next();
}

// The same lookup as has for the table kind, used before any mark is read.
bool has_table(Database& db, const char* name) {
  return db.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", name).next();
}

// Creates the table of applied versions, filled from what an older runner left.
void record_earlier_runs(Database& db, const std::vector<Migration>& list) {
  // Once the table exists this returns at once, so the rebuilding from user_version and the marks
  // happens at most once per database and later starts go by schema_migrations alone.
  if (has_table(db, "schema_migrations")) return;
  // Read before the table is made. A new database reads 0, so every entry is skipped by version
  // and the table starts empty, leaving migrate to apply them all.
  const int version = schema_version(db);
  // Creating and filling the table commit together: if any step throws, the Transaction destructor
  // rolls back the CREATE too, as SQLite's DDL is transactional, and the next start tries again.
  Transaction tx(db);
  db.exec_script(
      "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
      "applied_at INTEGER)");
  // Example: a database with user_version 14 but no task_boards table. Versions 1 to 11, 13 and 14
  // are recorded if their marks are found; 12 is left out because its mark is missing; 15 to 20
  // are above 14 and left out. migrate then applies 12, logged as a missing migration and leaving
  // user_version at 14, and then 15 to 20 as new ones.
  for (const auto& m : list) {
    if (m.version > version) continue;
    const auto mark = std::find_if(std::begin(kMarks), std::end(kMarks),
                                   [&](const Mark& k) { return k.version == m.version; });
    // A version with no mark is recorded unchecked; one whose mark is absent is left for migrate
    // to run.
    if (mark != std::end(kMarks) && !has(db, *mark)) continue;
    // Applied by an earlier runner, at a time it did not note.
    db.exec("INSERT INTO schema_migrations (version, name) VALUES (?, ?)", m.version, m.name);
  }
  tx.commit();
}

// Looks the version up by its primary key; migrate asks once per entry, so a start with nothing to
// do costs one query per migration.
bool applied(Database& db, int version) {
  return db.query("SELECT 1 FROM schema_migrations WHERE version = ?", version).next();
}

// Milliseconds since the system clock's epoch, stored as applied_at; versions recorded by
// record_earlier_runs keep applied_at NULL, since the time they ran is not known.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Returns the built-in list that the one-argument migrate applies.
const std::vector<Migration>& migrations() { return list(); }

// Takes the connection lock itself; because the mutex is recursive, migrate and
// record_earlier_runs can call it while already holding it. A missing row reads as 0.
int schema_version(Database& db) {
  auto guard = db.lock();
  auto row = db.query("PRAGMA user_version");
  return row.next() ? static_cast<int>(row.integer(0)) : 0;
}

void migrate(Database& db) { migrate(db, migrations()); }

// Applies every entry of list that schema_migrations lacks, in list order. The connection lock is
// held for the whole run, so nothing else uses the database between entries. Each entry commits
// its script, its row in schema_migrations and any raise of user_version together or not at all;
// the first failure stops the run, and entries committed before it stay applied, so the next start
// resumes at the failed one.
void migrate(Database& db, const std::vector<Migration>& list) {
  auto guard = db.lock();
  // Must come first: applied() queries schema_migrations, which does not exist yet on a new
  // database or on one made by an older runner.
  record_earlier_runs(db, list);
  // Read once before anything runs, so entries at or below it that are still unapplied are gaps
  // being filled. They leave user_version alone, so it never goes down: with highest 14 and 12
  // missing, 12 runs and user_version stays 14, then 15 raises it to 15, 16 to 16, and so on.
  const int highest = schema_version(db);
  for (const auto& m : list) {
    if (applied(db, m.version)) continue;
    const auto number = std::to_string(m.version);
    try {
      // A new Transaction per entry: BEGIN IMMEDIATE here, and a rollback from its destructor if
      // any step below throws before the commit.
      Transaction tx(db);
      db.exec_script(m.sql);
      // The row is written in the same transaction as the script, so an entry is never recorded
      // without its changes, nor run again once it committed.
      db.exec("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)",
              m.version, m.name, now_ms());
      // user_version takes no bound parameter; the number comes from the table above.
      if (m.version > highest) db.exec_script("PRAGMA user_version = " + number);
      tx.commit();
    } catch (const std::exception& e) {
      // Any failure becomes a runtime_error naming the version and description, with the original
      // message appended; by then the Transaction destructor has rolled this entry back, and the
      // exception leaves migrate with the lock released.
      throw std::runtime_error("Could not apply database migration " + number + " (" + m.name +
                               "): " + e.what() +
                               ". That migration was rolled back and the service did not start; "
                               "restore the data folder from a backup, or report this message");
    }
    // Logged only after the commit succeeded. An entry below highest is a gap being filled, so it
    // is logged as a missing migration.
    log::line("store", (m.version < highest ? "applied missing migration " : "applied migration ") +
                           number + ": " + m.name);
  }
}

}  // namespace orbisk::store
