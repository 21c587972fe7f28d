#pragma once

#include <QString>

namespace zelk::platform {

// The Japanese text for a system error number (positive or negative): one
// table for every part of the program that shows what the system refused.
// The texts are sentences without a final "。", so a caller can put them
// after its own words ("…に書き込めません: アクセスが拒否されました").
// A number without a text of ours gets the system's own message for it,
// never the bare number.
QString errorText(int error);

} // namespace zelk::platform
