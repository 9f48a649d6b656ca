// TapAntiCode: the codes the anti-addiction SDK reports.
#pragma once

#include <cstdint>

namespace GameChannel {

enum class TapAntiCode : std::int32_t {
  CALLBACK_CODE_LOGIN_SUCCESS = 500,
  CALLBACK_CODE_LOGOUT = 1000,
  CALLBACK_CODE_SWITCH_ACCOUNT = 1001,
  CALLBACK_CODE_NIGHT_STRICT = 1030,
  CALLBACK_CODE_OPEN_ALERT_TIP = 1095,
  CALLBACK_CODE_REAL_NAME_STOP = 9002,
};

}  // namespace GameChannel
