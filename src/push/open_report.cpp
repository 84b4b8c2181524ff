/*
 * Tells the API that a campaign's toast was opened, sending the campaign id as JSON and the device
 * token as a header.
 */
#include "push/open_report.h"

#include "support/failure.h"
#include "support/json.h"

namespace norla {

std::string push::open_report_body(std::string_view campaign_id) {
  json::Json body = json::Json::object();
  body["campaign_id"] = campaign_id;
  return json::write(body);
}

// The shared pointer is taken by value so that the state lives until the request is over.
void report_push_opened(std::shared_ptr<PushState> state, std::string campaign_id) {
  http::Request request = push_request(*state, "POST", push::kOpenedPath);
  set_device_header(request, state->device_token);
  request.json(push::open_report_body(campaign_id));
  // Whatever the answer, it is not looked at.
  if (auto end = push::send_for_status(state->http_client, request); !end) report_failure("could not report a push open", end.error().message);
}

}  // namespace norla
