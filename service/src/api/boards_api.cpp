// Task boards, their lists and cards, and the cards' details.
#include "api/handler.hpp"
#include "domain/boards.hpp"
#include "domain/card_details.hpp"

namespace orbisk::api {
namespace {

namespace boards = domain::boards;
namespace details = domain::card_details;

// A position: any JSON number (the finiteness check is the domain's).
std::optional<double> number_field(const json& body, const char* key) {
  // An absent or null key gives nullopt, and a non-number is a 400; an integer such as 3 arrives
  // as 3.0.
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw ApiError(400, std::string(key) + " must be a number");
  return it->get<double>();
}

// A text field that may be null (clears the value) or absent (leaves it).
boards::Patch<std::string> nullable_text(const json& body, const char* key) {
  // Returns three states: an absent key gives an empty Patch (leave the value), null gives a Patch
  // holding an empty optional (clear it), and a string gives a Patch holding that string.
  const auto it = body.find(key);
  if (it == body.end()) return std::nullopt;
  if (it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) throw ApiError(400, std::string(key) + " must be text or null");
  return std::optional<std::string>(it->get<std::string>());
}

// Follows the same three states as nullable_text, but the value is an integer checked by
// integer_field against the bounds 0 and 253402300799999.
boards::Patch<std::int64_t> nullable_time(const json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end()) return std::nullopt;
  if (it->is_null()) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(*integer_field(body, key, 0, 253402300799999));
}

// Shared by card create and update: title is set only when the key is present, and the other
// fields carry nullable patches.
boards::CardFields card_fields(const json& body) {
  boards::CardFields f;
  if (body.contains("title")) f.title = text_field(body, "title");
  f.description = nullable_text(body, "description");
  f.assignee_id = nullable_text(body, "assigneeId");
  f.due_date = nullable_time(body, "dueDate");
  return f;
}

// Every card-detail change answers with the full details object under "details".
Response details_answer(const json& d) { return Response::ok({{"details", d}}); }

}  // namespace

// Every route below first requires a workspace session, and creations answer 201.
void register_boards(http::Router& r, SharedState& s) {
  r.get("/chat/task-boards", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"boards", boards::list_boards(s, session)}});
  });
  r.post("/chat/task-boards", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::json(
        201, {{"board", boards::create_board(s, session, text_field(q.json(), "name"))}});
  });
  r.get("/chat/task-boards/{boardId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok(boards::load_board(s, session, q.param("boardId")));
  });
  r.patch("/chat/task-boards/{boardId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok({{"board", boards::rename_board(s, session, q.param("boardId"),
                                                        text_field(q.json(), "name"))}});
  });
  r.del("/chat/task-boards/{boardId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    boards::delete_board(s, session, q.param("boardId"));
    return Response::ok({{"success", true}});
  });

  r.post("/chat/task-boards/{boardId}/lists", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::json(201, {{"list", boards::create_list(s, session, q.param("boardId"),
                                                             text_field(q.json(), "name"))}});
  });
  // name and position are each optional, but at least one must be sent; a null position counts as
  // absent.
  r.patch("/chat/task-lists/{listId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    const auto body = q.json();
    boards::ListChange change;
    if (body.contains("name")) change.name = text_field(body, "name");
    change.position = number_field(body, "position");
    if (!change.name && !change.position) throw ApiError(400, "Send a name or a position");
    return Response::ok({{"list", boards::update_list(s, session, q.param("listId"), change)}});
  });
  r.del("/chat/task-lists/{listId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    boards::delete_list(s, session, q.param("listId"));
    return Response::ok({{"success", true}});
  });

  r.post("/chat/task-lists/{listId}/cards", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::json(
        201, {{"card", boards::create_card(s, session, q.param("listId"), card_fields(q.json()))}});
  });
  r.patch("/chat/task-cards/{cardId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return Response::ok(
        {{"card", boards::update_card(s, session, q.param("cardId"), card_fields(q.json()))}});
  });
  // Both toListId and position are required, and a null position is rejected like a missing one.
  r.post("/chat/task-cards/{cardId}/move", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    const auto body = q.json();
    const auto to = required_text(body, "toListId", "toListId is required");
    const auto position = number_field(body, "position");
    if (!position) throw ApiError(400, "position is required");
    return Response::ok(
        {{"card", boards::move_card(s, session, q.param("cardId"), to, *position)}});
  });
  r.del("/chat/task-cards/{cardId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    boards::delete_card(s, session, q.param("cardId"));
    return Response::ok({{"success", true}});
  });

  r.get("/chat/task-cards/{cardId}/details", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return details_answer(details::load(s, session, q.param("cardId")));
  });
  // A non-empty labelId attaches an existing label; otherwise a new label is created from name and
  // color.
  r.post("/chat/task-cards/{cardId}/labels", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    const auto body = q.json();
    const auto label_id = text_field(body, "labelId");
    if (!label_id.empty())
      return details_answer(details::add_label(s, session, q.param("cardId"), label_id));
    return details_answer(details::create_label(
        s, session, q.param("cardId"), text_field(body, "name"), text_field(body, "color")));
  });
  r.del("/chat/task-cards/{cardId}/labels/{labelId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return details_answer(details::remove_label(s, session, q.param("cardId"), q.param("labelId")));
  });
  // The title defaults to "Checklist" when the body omits it.
  r.post("/chat/task-cards/{cardId}/checklists", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return details_answer(details::add_checklist(s, session, q.param("cardId"),
                                                 text_field(q.json(), "title", "Checklist")));
  });
  r.patch("/chat/task-checklists/{checklistId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return details_answer(details::rename_checklist(s, session, q.param("checklistId"),
                                                    text_field(q.json(), "title")));
  });
  r.del("/chat/task-checklists/{checklistId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return details_answer(details::delete_checklist(s, session, q.param("checklistId")));
  });
  r.post("/chat/task-checklists/{checklistId}/items", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return details_answer(
        details::add_item(s, session, q.param("checklistId"), text_field(q.json(), "text")));
  });
  // A null checked is ignored, and at least one of checked or text must remain, or the request is
  // a 400.
  r.patch("/chat/task-checklist-items/{itemId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    const auto body = q.json();
    details::ItemChange change;
    if (body.contains("checked") && !body["checked"].is_null())
      change.checked = bool_field(body, "checked", false);
    if (body.contains("text")) change.text = text_field(body, "text");
    if (!change.checked && !change.text) throw ApiError(400, "Send checked or text");
    return details_answer(details::update_item(s, session, q.param("itemId"), change));
  });
  r.del("/chat/task-checklist-items/{itemId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return details_answer(details::delete_item(s, session, q.param("itemId")));
  });
  // The attachment must be named by id, and required_text rejects a missing attachmentId.
  r.post("/chat/task-cards/{cardId}/attachments", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return details_answer(
        details::attach(s, session, q.param("cardId"),
                        required_text(q.json(), "attachmentId", "attachmentId is required")));
  });
  r.del("/chat/task-cards/{cardId}/attachments/{attachmentId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return details_answer(details::detach(s, session, q.param("cardId"), q.param("attachmentId")));
  });
  // The comment text comes from "body" in the JSON, and the reply returns the card's details.
  r.post("/chat/task-cards/{cardId}/comments", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return details_answer(
        details::add_comment(s, session, q.param("cardId"), text_field(q.json(), "body")));
  });
  r.del("/chat/task-card-comments/{commentId}", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    return details_answer(details::delete_comment(s, session, q.param("commentId")));
  });
}

}  // namespace orbisk::api
