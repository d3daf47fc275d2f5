/*
 * Turns an upload's JSON into an EventBatch, or into a failure naming the first rule broken. Parse
 * checks the envelope, then hands each element of the events array to CheckEvent, which fills the
 * matching Event. The helpers share one convention: they return an empty string when all is well,
 * else the full message, starting with the path of the member at fault. Unknown members are
 * refused as firmly as missing ones.
 */
#include "tools/gwcollect/EventBatch.h"

#include <nlohmann/json.hpp>
#include <regex>
#include <set>

namespace GW::GwCollect {

namespace {

using nlohmann::json;

// Lower-case hex only: the same id in capitals does not match.
const std::regex UUID_TEXT("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
// Exactly three digits of fraction and a closing Z are required, so "2024-05-01T12:00:00Z" is
// refused.
const std::regex TIME_TEXT(R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z)");
const std::regex PLATFORM_TEXT("[a-z0-9]+-[a-z0-9_]+");

Base::Failure Invalid(const std::string& message) {
    return Base::Failure("Invalid", message);
}

// Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so limits are in characters,
// not bytes: "é" is C3 A9 and counts as 1. The JSON parser has already refused malformed UTF-8.
size_t CodePoints(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The rules a text member follows; "" when it keeps them, else why not.
struct TextRule {
    size_t MinLength = 0;
    size_t MaxLength = 0;  // 0 = no limit
    const std::regex* Pattern = nullptr;
};

// Copies the member into out before testing its length and form, so out may hold a refused value;
// callers must look at the returned message first.
std::string CheckText(const json& object, const std::string& path, const char* key,
                      const TextRule& rule, std::string& out) {
    auto it = object.find(key);
    if (it == object.end())
        return path + key + ": missing";
    if (!it->is_string())
        return path + key + ": not a string";
    out = it->get<std::string>();
    size_t length = CodePoints(out);
    if (length < rule.MinLength)
        return path + key + (length == 0 ? ": empty" : ": too short");
    if (rule.MaxLength > 0 && length > rule.MaxLength)
        return path + key + ": longer than " + std::to_string(rule.MaxLength) + " characters";
    // regex_match wants the whole text to fit, so the patterns need no anchors.
    if (rule.Pattern && !std::regex_match(out, *rule.Pattern))
        return path + key + ": not in the expected form";
    return {};
}

std::string CheckMembers(const json& object, const std::string& path,
                         const std::set<std::string>& allowed) {
    for (auto& [key, value] : object.items())
        if (!allowed.contains(key))
            return path + key + ": not a member of this object";
    return {};
}

// Fills event as it goes, so after a failure it is left half filled; Parse then drops the whole
// batch. Messages carry the position, as in "events[3].params[0].value: missing".
std::string CheckEvent(const json& doc, const std::string& path, Event& event) {
    if (!doc.is_object())
        return path + ": not an object";
    std::string at = path + ".";
    if (auto bad = CheckMembers(doc, at, {"id", "name", "time", "params"}); !bad.empty())
        return bad;
    if (auto bad = CheckText(doc, at, "id", {0, 0, &UUID_TEXT}, event.Id); !bad.empty())
        return bad;
    if (auto bad = CheckText(doc, at, "name", {1, 40}, event.Name); !bad.empty())
        return bad;
    if (auto bad = CheckText(doc, at, "time", {0, 0, &TIME_TEXT}, event.Time); !bad.empty())
        return bad;
    auto params = doc.find("params");
    if (params == doc.end())
        return at + "params: missing";
    if (!params->is_array())
        return at + "params: not an array";
    if (params->size() > 25)
        return at + "params: more than 25 parameters";
    // A flag, not a test for an empty Story: if the first "story" has the value "" and a second
    // has "x", the first must still win.
    bool story = false;
    for (size_t i = 0; i < params->size(); ++i) {
        const json& p = (*params)[i];
        std::string pat = at + "params[" + std::to_string(i) + "]";
        if (!p.is_object())
            return pat + ": not an object";
        pat += ".";
        std::string name, value;
        if (auto bad = CheckMembers(p, pat, {"name", "value"}); !bad.empty())
            return bad;
        if (auto bad = CheckText(p, pat, "name", {1, 0}, name); !bad.empty())
            return bad;
        if (auto bad = CheckText(p, pat, "value", {0, 100}, value); !bad.empty())
            return bad;
        if (name == "story" && !story) {
            event.Story = value;
            story = true;
        }
    }
    // Written out again from the parsed tree, so spacing may differ from the upload, while the
    // order of the parameters stays.
    event.ParamsJson = params->dump();
    return {};
}

}  // namespace

Base::Result<EventBatch> EventBatch::Parse(std::string_view body) {
    // The last argument turns exceptions off: a syntax error yields a discarded value instead.
    json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded())
        return Invalid("the body is not JSON");
    if (!doc.is_object())
        return Invalid("the body is not a JSON object");
    EventBatch batch;
    std::string bad = CheckMembers(
        doc, "",
        {"install", "session", "app_version", "platform", "language", "content_build", "events"});
    // From here each check runs only while bad is empty, so the first broken rule is the one
    // reported.
    if (bad.empty())
        bad = CheckText(doc, "", "install", {0, 0, &UUID_TEXT}, batch.Install);
    if (bad.empty())
        bad = CheckText(doc, "", "session", {0, 0, &UUID_TEXT}, batch.Session);
    if (bad.empty())
        bad = CheckText(doc, "", "app_version", {1, 64}, batch.AppVersion);
    if (bad.empty())
        bad = CheckText(doc, "", "platform", {1, 64, &PLATFORM_TEXT}, batch.Platform);
    if (bad.empty())
        bad = CheckText(doc, "", "language", {0, 64}, batch.Language);
    if (!bad.empty())
        return Invalid(bad);
    auto build = doc.find("content_build");
    if (build == doc.end())
        return Invalid("content_build: missing");
    // 3.0 is a floating-point number in JSON terms here and is refused. An unsigned value too big
    // for int64_t turns negative in the conversion and fails the first test. The upper bound is
    // also the largest value of PostgreSQL's integer type, which the content_build column has.
    if (!build->is_number_integer() || build->get<int64_t>() < 0 ||
        build->get<int64_t>() > 2147483647)
        return Invalid("content_build: not an integer from 0 to 2147483647");
    batch.ContentBuild = build->get<int64_t>();
    auto events = doc.find("events");
    if (events == doc.end())
        return Invalid("events: missing");
    if (!events->is_array())
        return Invalid("events: not an array");
    // The PostgreSQL insert is built with one row per event and would not be valid SQL with none.
    if (events->empty())
        return Invalid("events: empty");
    if (events->size() > MAX_EVENTS)
        return Invalid("events: more than " + std::to_string(MAX_EVENTS) + " events");
    // Sized once up front so that each CheckEvent call can fill its element in place.
    batch.Events.resize(events->size());
    for (size_t i = 0; i < events->size(); ++i)
        if (auto why =
                CheckEvent((*events)[i], "events[" + std::to_string(i) + "]", batch.Events[i]);
            !why.empty())
            return Invalid(why);
    return batch;
}

}  // namespace GW::GwCollect
