// Stand-in for the outside HTTP data-source module ('WZKL', requests 850 to
// 860, and 863) on libcurl. The data source name is the base URL (http or https);
// a user id, when given, is sent with its password as basic authentication
// (never in the URL, never in an answered text).
//
// Execute takes text A followed by text B as one request: an optional method
// ("GET " or "POST "), a target relative to the base URL, and for POST a JSON
// body after the first space of the target. Placeholders are filled with
// their values percent-encoded in the target and JSON-encoded in the body
// (a string literal of its own unless written inside quotes), so no value can
// change the request's shape; a value that would make a path segment of dots
// only ("..") is refused. A 2xx answer's body is the field's text.
//
// Request 863 (three Pascal strings: a name, a value and a data source name)
// comes from scripts, outside any session: it posts {"name": ..., "value":
// ...} as JSON to the data source name, an http or https URL, without
// following redirects, and answers in the reply: 0 for a 2xx answer; -10009
// no name; -10003 the URL is not http or https; -10043 the transfer failed;
// -10012, -10041, -10047 and -10044 as for Execute.
//
// Statuses: 0 done; -10012 not found (404); -10041 the server refused the
// request (400); -10042 the request could not be built; -10009 no request;
// -10043 the transfer failed; -10044 the server answered an error (text 2 its
// answer); -10047 the server refused the credentials (401, 403; text 2 its
// answer); -10045 the answer is too large; -10003 the base URL is not http or
// https; -10002 not connected; -10001 unknown handles; -10005 out of memory.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/modules/DataSourceModule.h"

namespace {

using namespace datasource_module;

constexpr int32_t kFirstRequest = 850;
constexpr int32_t kRecordSize = 160;
constexpr size_t kMaxAnswerBytes = 16 * 1024 * 1024;
constexpr size_t kMaxErrorTextBytes = 255;

struct Session {
    uint64_t check = 0;
    bool connected = false;
    std::string base;
    std::string userId;
    std::string password;
};

SessionTable<Session>& Sessions()
{
    static SessionTable<Session> table;
    return table;
}

struct CurlLibrary {
    CurlLibrary() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlLibrary() { curl_global_cleanup(); }
};

void Forget(Session& s)
{
    s.connected = false;
    std::fill(s.password.begin(), s.password.end(), '\0');
    s.password.clear();
    s.userId.clear();
    s.base.clear();
}

bool StartsWithNoCase(const std::string& s, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(uint8_t(s[i])) != prefix[i])
            return false;
    return true;
}

std::string PercentEncoded(const std::string& value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The value as the inside of a JSON string (the bytes taken as UTF-8).
std::string JsonEscaped(const std::string& value)
{
    std::string out;
    for (unsigned char c : value) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

// True when a path segment of the filled target is dots only and a value
// gave at least one of them: "." and ".." move the request up the path
// (the client folds them before sending), so no value may make one.
bool ValueMadeDotSegment(const std::string& target, const std::vector<bool>& fromValue)
{
    const size_t pathEnd = std::min(target.find_first_of("?#"), target.size());
    size_t start = 0;
    while (start <= pathEnd) {
        const size_t end = std::min(target.find('/', start), pathEnd);
        bool dotsOnly = end > start, valueDot = false;
        for (size_t i = start; i < end && dotsOnly; ++i) {
            dotsOnly = target[i] == '.';
            valueDot = valueDot || fromValue[i];
        }
        if (dotsOnly && valueDot)
            return true;
        start = end + 1;
    }
    return false;
}

// The target with its placeholders filled; false when a value would make a
// dot segment of the path.
bool FilledTarget(const std::string& text, const std::map<std::string, std::string>& values, std::string* target)
{
    std::string out;
    std::vector<bool> fromValue;
    for (size_t i = 0; i < text.size();) {
        const std::string name = PlaceholderAt(text, i, values);
        if (!name.empty()) {
            auto v = values.find(name);
            out += PercentEncoded(v != values.end() ? v->second : std::string());
            fromValue.resize(out.size(), true);
            i += name.size();
        } else {
            out += text[i++];
            fromValue.push_back(false);
        }
    }
    *target = out;
    return !ValueMadeDotSegment(out, fromValue);
}

std::string FilledBody(const std::string& text, const std::map<std::string, std::string>& values)
{
    std::string out;
    bool inString = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString && c == '\\' && i + 1 < text.size()) {
            out.append(text, i, 2);
            i += 2;
            continue;
        }
        const std::string name = PlaceholderAt(text, i, values);
        if (!name.empty()) {
            auto v = values.find(name);
            const std::string escaped = JsonEscaped(v != values.end() ? v->second : std::string());
            out += inString ? escaped : "\"" + escaped + "\"";
            i += name.size();
            continue;
        }
        if (c == '"')
            inString = !inString;
        out += c;
        ++i;
    }
    return out;
}

size_t Collect(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (body->size() + n > kMaxAnswerBytes)
        return 0;   // ends the transfer
    body->append(data, n);
    return n;
}

std::string ErrorText(long code, const std::string& body)
{
    std::string text = body.empty() ? "The server answered " + std::to_string(code) + "." : body;
    if (text.size() > kMaxErrorTextBytes)
        text.resize(kMaxErrorTextBytes);
    return text;
}

// One request to the URL, never following a redirect: a GET, or a POST of
// `body` as JSON; the session's user id, when there is one, as basic
// authentication. False when no transfer could be set up.
bool Transfer(const std::string& url, const Session* credentials, const std::string* body, CURLcode* rc, long* code,
              std::string* received)
{
    static CurlLibrary library;
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    curl_slist* headers = nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // An answer that says it is larger than the module takes is refused
    // before its body is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxAnswerBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, received);
    if (credentials && !credentials->userId.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, credentials->userId.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, credentials->password.c_str());
    }
    if (body) {
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body->size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body->c_str());
    }
    *rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, code);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return true;
}

// The status of a server's answer: 0 for 2xx.
int16_t AnswerStatus(long code)
{
    if (code >= 200 && code < 300)
        return 0;
    if (code == 404)
        return -10012;
    if (code == 400)
        return -10041;
    return code == 401 || code == 403 ? -10047 : -10044;
}

void Connect(RequestRecord& r, Session& s)
{
    const std::string base = TextArg(r, 2);
    if (!(StartsWithNoCase(base, "http://") || StartsWithNoCase(base, "https://")) ||
        base.find_first_of(std::string(" \r\n\0", 4)) != std::string::npos) {
        r.SetStatus(-10003);
        return;
    }
    s.base = base;
    s.userId = TextArg(r, 4);
    s.password = TextArg(r, 6);
    s.connected = true;
    r.SetStatus(0);
}

void Execute(RequestRecord& r, Session& s, Ptr* result, int32_t* resultLength)
{
    std::string text = TextArg(r, 4) + TextArg(r, 6);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    bool post = false;
    if (StartsWithNoCase(text, "post ")) {
        post = true;
        text.erase(0, 5);
    } else if (StartsWithNoCase(text, "get ")) {
        text.erase(0, 4);
    }
    while (!text.empty() && text.front() == ' ')
        text.erase(0, 1);
    if (text.empty()) {
        r.SetStatus(-10009);
        return;
    }
    std::string target = text;
    std::string body;
    if (post) {
        const size_t space = text.find(' ');
        if (space != std::string::npos) {
            target = text.substr(0, space);
            body = text.substr(space + 1);
        }
    }
    const std::map<std::string, std::string> values = Placeholders(r, 8);
    // The target stays below the base: no scheme or host of its own, no
    // dot segment from a value.
    if (!FilledTarget(std::string(target), values, &target) || target.find("://") != std::string::npos || target.rfind("//", 0) == 0 ||
        target.find_first_of(" \r\n") != std::string::npos) {
        r.SetStatus(-10042);
        return;
    }
    std::string url = s.base;
    if (!url.empty() && url.back() == '/' && !target.empty() && target.front() == '/')
        url.pop_back();
    else if (!url.empty() && url.back() != '/' && !target.empty() && target.front() != '/' && target.front() != '?')
        url += '/';
    url += target;
    if (post)
        body = FilledBody(body, values);

    CURLcode rc = CURLE_OK;
    long code = 0;
    std::string received;
    if (!Transfer(url, &s, post ? &body : nullptr, &rc, &code, &received)) {
        r.SetStatus(-10005);
        return;
    }

    if (rc == CURLE_WRITE_ERROR || rc == CURLE_FILESIZE_EXCEEDED) {
        r.SetStatus(-10045);
        return;
    }
    if (rc != CURLE_OK) {
        r.SetStatus(-10043);
        r.SetError(-10043, curl_easy_strerror(rc));
        return;
    }
    const int16_t status = AnswerStatus(code);
    if (status == 0) {
        r.SetStatus(RequestRecord::HandBack(received, result, resultLength) ? 0 : -10005);
        return;
    }
    r.SetStatus(status);
    if (status == -10047 || status == -10044)
        r.SetError(int16_t(code), std::string(), ErrorText(code, received));
}

constexpr int32_t kScriptRequestMsg = 863;

int16_t PostScriptValue(const std::string& name, const std::string& value, const std::string& url)
{
    if (name.empty())
        return -10009;
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://"))
        return -10003;
    const std::string body = "{\"name\":\"" + JsonEscaped(name) + "\",\"value\":\"" + JsonEscaped(value) + "\"}";
    CURLcode rc = CURLE_OK;
    long code = 0;
    std::string received;
    if (!Transfer(url, nullptr, &body, &rc, &code, &received))
        return -10005;
    return rc != CURLE_OK ? -10043 : AnswerStatus(code);
}

bool Connected(const Session& s)
{
    return s.connected;
}

constexpr DataSourceModule<Session> kModule{
    {"httpmodule", 0x1DB100, kHTTPSourceModuleCode, 0x1DB101},
    kFirstRequest, kScriptRequestMsg, kRecordSize, -10001, -10002,
    &Sessions, &Forget, &Connected, &Connect, &Execute, &PostScriptValue,
};

using HttpModuleInterface = ModuleInterface<&HandleDataSourceMessage<kModule>>;

}  // namespace

VDP_MODULE_PLUGIN(HttpModuleInterface, kModule.identity)
