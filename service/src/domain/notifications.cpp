#include "domain/notifications.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <string_view>
#include <unordered_set>

#include "domain/users.hpp"
#include "socket/hub.hpp"

namespace orbisk::domain::notifications {

namespace {

constexpr std::size_t kBodyChars = 180;
const char* const kBroadcastChannel = "broadcast:channel";
const char* const kBroadcastHere = "broadcast:here";

// Number of bytes of the UTF-8 sequence starting with `lead`.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

std::string decode_entities(const std::string& text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&amp;", "&"}, {"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""},
      {"&#39;", "'"}, {"&#x27;", "'"}, {"&nbsp;", " "}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, value] : kEntities) {
        if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
          out += value;
          i += std::char_traits<char>::length(entity);
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

char to_lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::vector<std::string> mention_ids(const std::string& html) {
  // Every mention is a span marked data-type="mention": a text without the word has none, and
  // most messages are answered here without a pattern search.
  constexpr std::string_view kWord = "mention";
  const auto word = std::search(html.begin(), html.end(), kWord.begin(), kWord.end(),
                                [](char a, char b) { return to_lower_ascii(a) == b; });
  if (word == html.end()) return {};
  static const std::regex kSpan(R"re(<span\b[^>]*>)re", std::regex::icase);
  static const std::regex kMention(R"re(\bdata-type\s*=\s*"mention")re", std::regex::icase);
  static const std::regex kId(R"re(\bdata-id\s*=\s*"([^"]*)")re", std::regex::icase);
  std::vector<std::string> ids;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), kSpan);
       it != std::sregex_iterator(); ++it) {
    const std::string tag = it->str();
    std::smatch id;
    if (std::regex_search(tag, kMention) && std::regex_search(tag, id, kId)) {
      ids.push_back(decode_entities(id[1].str()));
    }
  }
  return ids;
}

std::string plain_text(const std::string& html, std::size_t max_chars) {
  // Block tags become spaces, so "<p>a</p><p>b</p>" reads "a b"; inline ones vanish.
  static const std::regex kBlock(R"re(^</?(p|br|li|ul|ol|div|pre|blockquote|h[1-6]|tr|td)\b)re",
                                 std::regex::icase);
  std::string stripped;
  stripped.reserve(html.size());
  std::string tag;
  bool in_tag = false;
  for (char c : html) {
    if (c == '<' && !in_tag) {
      in_tag = true;
      tag = "<";
    } else if (in_tag) {
      tag += c;
      if (c == '>') {
        in_tag = false;
        if (std::regex_search(tag, kBlock)) stripped += ' ';
      }
    } else {
      stripped += c;
    }
  }
  const std::string decoded = decode_entities(stripped);
  std::string folded;
  bool space = false;
  for (char c : decoded) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      space = !folded.empty();
      continue;
    }
    if (space) folded += ' ';
    space = false;
    folded += c;
  }
  std::size_t bytes = 0, chars = 0;
  while (bytes < folded.size() && chars < max_chars) {
    bytes += utf8_length(static_cast<unsigned char>(folded[bytes]));
    ++chars;
  }
  if (bytes >= folded.size()) return folded;
  return folded.substr(0, bytes) + "…";
}

std::vector<std::string> recipients(const Audience& audience,
                                    const std::function<bool(const std::string&)>& is_online) {
  const std::unordered_set<std::string> mentioned(audience.mentions.begin(),
                                                  audience.mentions.end());
  const bool everyone = mentioned.count(kBroadcastChannel) > 0;
  const bool here = mentioned.count(kBroadcastHere) > 0;
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto& member : audience.member_ids) {
    if (member == audience.author_id || !seen.insert(member).second) continue;
    if (audience.is_dm || everyone || mentioned.count(member) > 0 || (here && is_online(member))) {
      out.push_back(member);
    }
  }
  return out;
}

void push_for_message(SharedState& s, const channels::Channel& channel,
                      const std::string& author_id, const std::string& html,
                      std::int64_t message_id) {
  const Audience audience{channel.is_dm, author_id, channels::member_ids(s, channel.id),
                          mention_ids(html)};
  const auto to = recipients(audience, [&s](const std::string& id) {
    return s.hub.presence(id) == socket::Presence::online;
  });
  if (to.empty()) return;
  const auto author = users::display_name(s, author_id);
  const auto title = channel.is_dm ? author : author + " in #" + channel.name;
  auto body = plain_text(html, kBodyChars);
  if (body.empty()) body = "Sent an attachment";
  const auto frame = socket::make_frame({{"type", "notification"},
                                         {"title", title},
                                         {"body", body},
                                         {"channelId", channel.id},
                                         {"messageId", message_id}});
  s.hub.send_to_users(channel.org_id, to, frame);
}

}  // namespace orbisk::domain::notifications
