// The JSON form of the fake's records and settings, shared by the control API
// and its client. Bytes travel as base64 so binary bodies survive.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "fake_service/fake_control.hpp"

namespace fake {

std::string base64_encode(std::string_view bytes);
std::string base64_decode(std::string_view text);

void to_json(nlohmann::json& j, const Request& r);
void from_json(const nlohmann::json& j, Request& r);
void to_json(nlohmann::json& j, const Action& a);
void from_json(const nlohmann::json& j, Action& a);
void to_json(nlohmann::json& j, const Policy& p);
void from_json(const nlohmann::json& j, Policy& p);
void to_json(nlohmann::json& j, const PollAnswer& p);
void from_json(const nlohmann::json& j, PollAnswer& p);
void to_json(nlohmann::json& j, const PairingScript& s);
void from_json(const nlohmann::json& j, PairingScript& s);
void to_json(nlohmann::json& j, const ResultCall& r);
void from_json(const nlohmann::json& j, ResultCall& r);
void to_json(nlohmann::json& j, const ProgressCall& p);
void from_json(const nlohmann::json& j, ProgressCall& p);
void to_json(nlohmann::json& j, const UploadCall& u);
void from_json(const nlohmann::json& j, UploadCall& u);
void to_json(nlohmann::json& j, const UnpairCall& u);
void to_json(nlohmann::json& j, const StreamCall& s);
void from_json(const nlohmann::json& j, StreamCall& s);
void from_json(const nlohmann::json& j, UnpairCall& u);
void to_json(nlohmann::json& j, const Misbehaviour& m);
void from_json(const nlohmann::json& j, Misbehaviour& m);

}  // namespace fake
