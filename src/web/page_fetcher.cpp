// What every page fetch shares, whatever carries the request: the numbered
// error texts (one table), the time-out rule and the steps after the response.
#include "web/page_fetcher.h"

#include <algorithm>
#include <climits>

#include "text/utf16_text.h"
#include "web/charset_decoder.h"
#include "web/cookie_merge.h"
#include "web/fetch_finish.h"
#include "web/regex_object.h"
#include "web/response_headers.h"

namespace kavrin {
namespace {

// Code page 936 bytes; split where a hex escape would run into the next text.
constexpr const char* kErrorTexts[] = {
    "700 \xb5\xb1\xc7\xb0\xcf\xb5\xcd\xb3\xb2\xbb\xd6\xa7\xb3\xd6"
    "WinHttp\xb7\xfe\xce\xf1!",  // 700 当前系统不支持WinHttp服务!
    "701 \xbd\xe2\xce\xf6"
    "URL\xb5\xd8\xd6\xb7\xca\xa7\xb0\xdc!",  // 701 解析URL地址失败!
    "702 \xb4\xb4\xbd\xa8"
    "WinHttp\xbb\xe1\xbb\xb0\xca\xa7\xb0\xdc!",  // 702 创建WinHttp会话失败!
    "703 \xb4\xb4\xbd\xa8"
    "WinHttp\xc1\xac\xbd\xd3\xca\xa7\xb0\xdc!",  // 703 创建WinHttp连接失败!
    "704 \xb4\xb4\xbd\xa8"
    "WinHttp\xc7\xeb\xc7\xf3\xca\xa7\xb0\xdc!",  // 704 创建WinHttp请求失败!
    "705 \xc9\xe8\xd6\xc3\xb3\xac\xca\xb1\xca\xb1\xbc\xe4\xca\xa7\xb0\xdc!",  // 705
                                                                              // 设置超时时间失败!
    "706 \xc9\xe8\xd6\xc3\xb7\xfe\xce\xf1\xc6\xf7\xc6\xbe\xd6\xa4\xca\xa7\xb0\xdc!",  // 706
                                                                                      // 设置服务器凭证失败!
    "707 \xc9\xe8\xd6\xc3\xb4\xfa\xc0\xed\xc6\xbe\xd6\xa4\xca\xa7\xb0\xdc!",  // 707
                                                                              // 设置代理凭证失败!
    "708 \xbd\xfb\xd6\xb9\xd7\xd4\xb6\xaf\xc9\xe8\xd6\xc3"
    "Cookies\xca\xa7\xb0\xdc!",  // 708 禁止自动设置Cookies失败!
    "709 \xd6\xd8\xb6\xa8\xcf\xf2\xc9\xe8\xd6\xc3\xca\xa7\xb0\xdc!",  // 709 重定向设置失败!
    "710 \xc9\xe8\xd6\xc3\xd0\xad\xd2\xe9\xcd\xb7\xca\xa7\xb0\xdc!",  // 710 设置协议头失败!
    "711 \xb7\xa2\xcb\xcd\xc7\xeb\xc7\xf3\xca\xa7\xb0\xdc!",          // 711 发送请求失败!
    "712 \xb7\xfe\xce\xf1\xc6\xf7\xce\xb4\xcf\xec\xd3\xa6!",          // 712 服务器未响应!
    "713 \xb6\xc1\xc8\xa1\xca\xfd\xbe\xdd\xca\xa7\xb0\xdc!",          // 713 读取数据失败!
};

}  // namespace

std::int32_t FetchTimeoutMs(std::int32_t timeoutSeconds) {
  if (timeoutSeconds <= 0)
    return 30000;
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(timeoutSeconds) * 1000, INT32_MAX));
}

std::string FetchErrorText(int number) {
  if (number < 700 || number > 713)
    return {};
  return kErrorTexts[number - 700];
}

void PumpMessages(const FetchOptions& options) {
  if (options.pumpMessages)
    options.pumpMessages();
}

std::string ReportFailure(const FetchOptions& options, FetchFailure step) {
  if (options.statusText)
    *options.statusText = FetchErrorText(static_cast<int>(step));
  if (!AbandonsWithoutPausing(step))
    PumpMessages(options);
  return {};
}

std::string FinishFetch(const FetchOptions& options, const std::string& rawHeaders,
                        const Bytes& body) {
  ResponseHeaderInfo info = ReadResponseHeaders(rawHeaders, [&] { PumpMessages(options); });
  if (options.responseHeaders)
    *options.responseHeaders = info.headers;
  if (options.statusText)
    *options.statusText = info.statusText;
  if (options.location && info.location)
    *options.location = *info.location;
  std::string newCookies = info.newCookies;
  if (options.cookies)
    MergeCookies(*options.cookies, newCookies);
  if (options.newCookies)
    *options.newCookies = newCookies;

  if (options.responseBody)
    *options.responseBody = body;
  const auto* bytes = reinterpret_cast<const char*>(body.data());
  std::string page(bytes, std::find(bytes, bytes + body.size(), '\0'));

  // A page that declares another charset near its start is read again in it.
  RegexObject regex;
  if (regex.Search("<meta.+?charset=[^\\w]?([-\\w]+)", page.substr(0, 1024))) {
    std::string charset = regex.SubMatchText(1, 1);
    if (!charset.empty() && charset != "gbk" && charset != "gb2312") {
      // A charset the decoder does not know leaves the page as it came.
      if (auto decoded = DecodeCharset(body, charset))
        page = U16ToGbk(*decoded);
    }
    PumpMessages(options);
  }
  PumpMessages(options);
  return page;
}

}  // namespace kavrin
