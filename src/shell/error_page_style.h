// The inline stylesheet of the 404 and 500 pages (error_pages.h) and its hash
// as the Content-Security-Policy of every answer names it (answer.h). The
// policy allows this one inline style and no other, so a change to the text
// must bring its new hash; tests/unit/answer_test.cpp computes the hash from
// the text and fails until both agree.
#pragma once

#include <string_view>

namespace stempeluhr {

inline constexpr std::string_view kErrorPageStyle =
    "body{margin:0;padding:30px;font:12px/1.5 Helvetica,Arial,Verdana,sans-serif;}"
    "h1{margin:0;font-size:48px;font-weight:normal;line-height:48px;}"
    "strong{display:inline-block;width:65px;}";

// "sha256-" and the base64 of the SHA-256 of kErrorPageStyle's bytes.
inline constexpr std::string_view kErrorPageStyleHash =
    "sha256-S/1S/pBeRtrhqG2Rx1h+UMb5jwcrgKrM1meVHd0T9YE=";

}  // namespace stempeluhr
