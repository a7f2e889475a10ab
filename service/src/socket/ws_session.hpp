#pragma once
// The chat socket protocol on one upgraded connection.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "app/shared_state.hpp"

namespace orbisk::socket {

// `address`: the client's address, already admitted by the hub (released when the socket ends).
void run_chat_socket(boost::asio::ip::tcp::socket socket,
                     boost::beast::http::request<boost::beast::http::string_body> upgrade,
                     SharedState& state, std::string address);

}  // namespace orbisk::socket
