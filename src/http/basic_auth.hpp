#pragma once

#include <string>
#include <string_view>

namespace vertretungsbot::http {

// The Authorization value for the user information of a URL ("name:password",
// escaped as in the URL): "Basic " and the Base64 of the decoded name, ":"
// and the decoded password (empty when there is no ":").
std::string BasicAuthorization(std::string_view userInfo);

}  // namespace vertretungsbot::http
