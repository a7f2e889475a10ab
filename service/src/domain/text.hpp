#pragma once
// Small text rules shared by the domain modules.
#include <string>
#include <string_view>

namespace orbisk::domain {

std::string trim(std::string text);
std::string lower(std::string text);
bool valid_email(const std::string& email);
// "Acme Inc." -> "acme-inc" (workspace names are unique by this form).
std::string slugify(const std::string& name);
// Text placed inside HTML: & < > " ' become entities.
std::string html_escape(std::string_view text);

}  // namespace orbisk::domain
