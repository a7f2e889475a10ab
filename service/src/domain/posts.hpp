#pragma once
// Posts of a workspace: longer formatted articles every member reads, each
// with a flat list of plain-text comments. Only the author edits or deletes a
// post or a comment; deleting a post takes its comments along. Lists carry
// each post's comment count and its most recent commenters.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "app/shared_state.hpp"
#include "auth/session.hpp"

namespace orbisk::domain::posts {

using nlohmann::json;

// Texts longer than this many characters are refused.
inline constexpr std::size_t kTitleLimit = 200;
inline constexpr std::size_t kContentLimit = 200000;
inline constexpr std::size_t kCommentLimit = 5000;
// How many recent commenters a post record names.
inline constexpr std::size_t kRecentCommenters = 3;

// Newest first, each with comment_count and recent_commenters.
json list_posts(SharedState& s, const auth::Session& session);
json create_post(SharedState& s, const auth::Session& session, const std::string& title,
                 const std::string& content);
json load_post(SharedState& s, const auth::Session& session, const std::string& post_id);
json update_post(SharedState& s, const auth::Session& session, const std::string& post_id,
                 const std::string& title, const std::string& content);
void delete_post(SharedState& s, const auth::Session& session, const std::string& post_id);

// Newest first.
json list_comments(SharedState& s, const auth::Session& session, const std::string& post_id);
json add_comment(SharedState& s, const auth::Session& session, const std::string& post_id,
                 const std::string& content);
json update_comment(SharedState& s, const auth::Session& session, const std::string& comment_id,
                    const std::string& content);
void delete_comment(SharedState& s, const auth::Session& session, const std::string& comment_id);

}  // namespace orbisk::domain::posts
