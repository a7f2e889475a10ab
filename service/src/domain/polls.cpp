/*
 * Validates and stores polls, records votes, and renders a poll as message blocks plus voter data.
 * create normalises the input, then posts a message whose before_push hook writes the poll and
 * option rows, so the poll exists before the message goes out. vote checks the message, membership
 * and option, toggles or moves the user's single vote, reloads the poll and pushes the new blocks;
 * add_to decorates stored message records the same way. Option ids are 1-based positions written
 * as text, and block ids and action ids put fixed prefixes before them.
 */
#include "domain/polls.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "domain/channels.hpp"
#include "domain/messages.hpp"
#include "domain/text.hpp"
#include "http/types.hpp"

namespace orbisk::domain::polls {

using http::ApiError;

namespace {

// vote strips kVotePrefix from the action id to find the option.
constexpr const char* kOptionPrefix = "poll_option_";
constexpr const char* kVotePrefix = "poll_vote_";
// Each filled cell stands for 10 percent.
constexpr int kBarCells = 10;

// Counts bytes that are not continuation bytes, so kMaxQuestion and kMaxOption are limits in code
// points, not bytes.
std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

// Option labels are one line: the second line of an option's text is its bar.
std::string one_line(const std::string& text) {
  // Each control byte below 0x20 becomes a space, and runs collapse to one space: "Yes\n\nplease"
  // becomes "Yes please". No space is added while the output is still empty.
  std::string out;
  for (unsigned char c : trim(text)) {
    if (c < 0x20) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Returns a normalised copy or throws 400 at the first problem: an empty or over-long question,
// fewer than 2 or more than 10 options, a blank or over-long option, or two options that are equal
// after lower().
NewPoll valid(const NewPoll& input) {
  NewPoll out;
  out.question = one_line(input.question);
  if (out.question.empty()) throw ApiError(400, "Please enter a question");
  if (characters(out.question) > kMaxQuestion)
    throw ApiError(400, "Questions can be at most 200 characters");
  if (input.options.size() < kMinOptions) throw ApiError(400, "Please provide at least 2 options");
  if (input.options.size() > kMaxOptions) throw ApiError(400, "Maximum 10 options allowed");
  std::set<std::string> seen;
  for (const auto& raw : input.options) {
    auto label = one_line(raw);
    if (label.empty()) throw ApiError(400, "Options cannot be blank");
    if (characters(label) > kMaxOption)
      throw ApiError(400, "Options can be at most 100 characters");
    // Duplicates are compared through lower(label), while the stored label keeps its own case.
    if (!seen.insert(lower(label)).second) throw ApiError(400, "Each option must be different");
    out.options.push_back(std::move(label));
  }
  return out;
}

struct Option {
  std::string id, label;
  std::vector<std::string> voters;
};

struct Poll {
  std::int64_t message_id = 0;
  std::string question;
  std::vector<Option> options;
};

// Gives nothing when no polls row exists for the message. Options come in position order, and each
// option's voters in vote-time order with user id breaking ties; a vote naming an unknown option
// is dropped.
std::optional<Poll> load(SharedState& s, std::int64_t message_id) {
  auto head = s.db.query("SELECT question FROM polls WHERE message_id = ?", message_id);
  if (!head.next()) return std::nullopt;
  Poll poll{message_id, head.text(0), {}};
  auto row =
      s.db.query("SELECT option_id, label FROM poll_options WHERE message_id = ? ORDER BY position",
                 message_id);
  while (row.next()) poll.options.push_back({row.text(0), row.text(1), {}});
  auto votes = s.db.query(
      "SELECT option_id, user_id FROM poll_votes WHERE message_id = ? ORDER BY voted_at, user_id",
      message_id);
  while (votes.next()) {
    const auto option = votes.text(0);
    auto it = std::find_if(poll.options.begin(), poll.options.end(),
                           [&](const Option& o) { return o.id == option; });
    if (it != poll.options.end()) it->voters.push_back(votes.text(1));
  }
  return poll;
}

std::string votes_word(std::size_t n) { return n == 1 ? " vote" : " votes"; }

// Each option's percent is its share of all votes, rounded, and its filled cells are percent/10,
// rounded: 2 of 3 votes gives 67% and 7 cells, 1 of 3 gives 33% and 3. With no votes every bar is
// empty at 0%. Rounded percents need not add up to 100 (three single votes show 33% each).
json blocks_of(const Poll& poll) {
  std::size_t total = 0;
  for (const auto& o : poll.options) total += o.voters.size();
  json blocks = json::array();
  blocks.push_back(
      {{"type", "header"}, {"text", {{"type", "plain_text"}, {"text", poll.question}}}});
  for (const auto& o : poll.options) {
    const auto n = o.voters.size();
    const long percent =
        total == 0 ? 0 : std::lround(100.0 * static_cast<double>(n) / static_cast<double>(total));
    const auto filled = static_cast<int>(std::lround(static_cast<double>(percent) / kBarCells));
    std::string bar;
    for (int i = 0; i < kBarCells; ++i) bar += i < filled ? "\u2593" : "\u2591";
    blocks.push_back({{"type", "section"},
                      {"block_id", kOptionPrefix + o.id},
                      {"text",
                       {{"type", "mrkdwn"},
                        {"text", o.label + "\n" + bar + " " + std::to_string(percent) + "% (" +
                                     std::to_string(n) + votes_word(n) + ")"}}},
                      {"accessory",
                       {{"type", "button"},
                        {"text", {{"type", "plain_text"}, {"text", "Vote"}}},
                        {"action_id", kVotePrefix + o.id},
                        {"value", o.id}}}});
  }
  blocks.push_back(
      {{"type", "context"},
       {"elements",
        json::array({{{"type", "mrkdwn"}, {"text", std::to_string(total) + votes_word(total)}}})}});
  return blocks;
}

// Runs one users query per voter; a voter with no users row is still listed, with empty names.
// votes holds the raw voter ids, and voters holds the same ids in the same order with names.
json poll_data_of(SharedState& s, const Poll& poll) {
  json options = json::array();
  for (const auto& o : poll.options) {
    json voters = json::array();
    for (const auto& user_id : o.voters) {
      std::string first, last;
      if (auto u = s.db.query("SELECT first_name, last_name FROM users WHERE id = ?", user_id);
          u.next()) {
        first = u.text(0);
        last = u.text(1);
      }
      voters.push_back({{"userId", user_id}, {"firstName", first}, {"lastName", last}});
    }
    options.push_back({{"id", o.id}, {"label", o.label}, {"votes", o.voters}, {"voters", voters}});
  }
  return {{"question", poll.question}, {"options", options}};
}

}  // namespace

json create(SharedState& s, const auth::Session& session, const std::string& channel_id,
            const NewPoll& input) {
  const auto poll = valid(input);
  auto guard = s.db.lock();
  messages::NewMessage message;
  // The question is HTML-escaped only for the message text; the poll rows keep the unescaped,
  // normalised question.
  message.text = "<p>\U0001F4CA " + html_escape(poll.question) + "</p>";
  // The poll rows are written before the message is pushed, so every member
  // receives it with its blocks.
  message.before_push = [&](std::int64_t id) {
    s.db.exec("INSERT INTO polls (message_id, question, created_by) VALUES (?, ?, ?)", id,
              poll.question, session.user_id);
    // The option id is the position plus one, written as text ("1", "2", ...), while position
    // itself is zero-based; blocks and votes use the id.
    for (std::size_t i = 0; i < poll.options.size(); ++i) {
      s.db.exec(
          "INSERT INTO poll_options (message_id, option_id, position, label) VALUES (?, ?, ?, ?)",
          id, std::to_string(i + 1), static_cast<std::int64_t>(i), poll.options[i]);
    }
  };
  // The guard stays in scope through post, so the hook's inserts run while the same lock is held.
  return messages::post(s, session, channel_id, message);
}

json vote(SharedState& s, const auth::Session& session, std::int64_t message_id,
          const std::string& action_id, const std::string& value) {
  auto guard = s.db.lock();
  auto row = s.db.query("SELECT channel_id, deleted FROM messages WHERE id = ?", message_id);
  if (!row.next()) throw ApiError(404, "Message not found");
  const auto channel_id = row.text(0);
  const bool deleted = row.boolean(1);
  // Membership first, so a stranger learns nothing about the message.
  const auto channel = channels::require(s, session, channel_id);
  // A deleted message gives the same 404 as a missing one.
  if (deleted) throw ApiError(404, "Message not found");
  if (!load(s, message_id)) throw ApiError(404, "This message has no poll");
  const std::string prefix = kVotePrefix;
  // rfind at position 0 is a prefix test: "poll_vote_3" yields option "3", and any other action id
  // is refused.
  if (action_id.rfind(prefix, 0) != 0) throw ApiError(400, "Unknown poll action");
  const auto option_id = action_id.substr(prefix.size());
  // With an empty value the option comes from the action id alone.
  if (!value.empty() && value != option_id)
    throw ApiError(400, "The vote's value does not match its option");
  if (!s.db.query("SELECT 1 FROM poll_options WHERE message_id = ? AND option_id = ?", message_id,
                  option_id)
           .next()) {
    throw ApiError(400, "This poll has no such option");
  }
  auto current = s.db.query("SELECT option_id FROM poll_votes WHERE message_id = ? AND user_id = ?",
                            message_id, session.user_id);
  // Choosing the same option again removes the vote. A different option, or no earlier vote,
  // upserts the row: the single vote moves and voted_at is reset, so the voter goes to the end of
  // that option's voter list.
  if (current.next() && current.text(0) == option_id) {
    s.db.exec("DELETE FROM poll_votes WHERE message_id = ? AND user_id = ?", message_id,
              session.user_id);
  } else {
    s.db.exec(
        "INSERT INTO poll_votes (message_id, user_id, option_id, voted_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (message_id, user_id) DO UPDATE SET option_id = excluded.option_id, "
        "voted_at = excluded.voted_at",
        message_id, session.user_id, option_id, auth::now_ms());
  }
  // Reloaded after the change; its existence was checked above while the same lock was held.
  const auto poll = *load(s, message_id);
  json answer{{"blocks", blocks_of(poll)}, {"pollData", poll_data_of(s, poll)}};
  // The push carries the message id as a string and uses the key pollData, whereas add_to writes
  // poll_data on stored records.
  channels::push(s, channel,
                 {{"type", "message_updated"},
                  {"channelId", channel.id},
                  {"messageId", std::to_string(message_id)},
                  {"blocks", answer["blocks"]},
                  {"pollData", answer["pollData"]}});
  return answer;
}

void add_to(SharedState& s, json& message) {
  // Leaves the record unchanged unless it has an integer id and a poll row exists for that id.
  if (!message.contains("id") || !message["id"].is_number_integer()) return;
  const auto poll = load(s, message["id"].get<std::int64_t>());
  if (!poll) return;
  message["blocks"] = blocks_of(*poll);
  message["poll_data"] = poll_data_of(s, *poll);
}

}  // namespace orbisk::domain::polls
