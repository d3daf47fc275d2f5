/*
 * Turns script text into a list of commands and runs them from a hook in the runtime's frame loop.
 * A registry maps a command's name to its argument limits and handler; Load checks lines against
 * it, and Step looks the handler up again when the command runs. Step passes through commands that
 * finish at once within one frame and stays on one that asks to wait, calling it again on the next
 * frame. Handlers that span frames share one wait state, which they set again on their first call.
 * Commands must be registered before the script that uses them is loaded, and Load must come
 * before the first step.
 */
#include "engine/ScriptDriver.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <utility>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Runtime.h"

namespace Engine {

namespace {

// The whole word has to be a number: "1.5" passes, while "5s" stops before the end and is refused.
// The final comparison refuses negative values and NaN as well, since NaN compares false with
// everything.
bool ParseDouble(const std::string& s, double& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= 0;
}

// Negative numbers pass, so a caller that needs a lower bound tests it itself. A value too large
// for long long is reported through r.ec and refused like any other bad word.
bool ParseInt(const std::string& s, long long& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

using Result = ScriptDriver::Result;
using Command = ScriptDriver::Command;

// Per-command frame state is kept in statics keyed by the command, as only one runs at a time.
struct WaitState {
    const Command* For = nullptr;
    int64_t Deadline = 0;
    long long Frames = 0;
};
// Shared by the wait commands. A handler must write the field it uses when `first` is true, or it
// would see what an earlier wait left there.
WaitState g_wait;

// Fills the map it is given instead of calling Registry(), which is still being initialized when
// this runs. Handlers index c.Args up to MinArgs without testing the size, because Load has
// already refused shorter lines; lowering a minimum here means adding such a test.
void RegisterBuiltins(std::map<std::string, ScriptDriver::CommandInfo>& r) {
    r["wait-scene"] = {
        1, 2, [](const Command& c, Runtime& rt, bool first) -> Result {
            long long scene;
            double limit = 60;
            if (!ParseInt(c.Args[0], scene))
                return Result::Failed("wait-scene: '" + c.Args[0] + "' is not a scene index");
            if (c.Args.size() > 1 && !ParseDouble(c.Args[1], limit))
                return Result::Failed("wait-scene: '" + c.Args[1] + "' is not a number of seconds");
            // The deadline is fixed on the first call only; setting it again on later frames would
            // push it ahead forever. A limit of 1.5 becomes 1,500,000,000 ns after the current
            // time.
            if (first) {
                g_wait.For = &c;
                g_wait.Deadline = rt.TimeNanos() + static_cast<int64_t>(limit * 1e9);
            }
            // Tested before the deadline, so a scene that is already active succeeds even with a
            // limit of 0.
            if (rt.ActiveSceneIndex() == scene)
                return Result::Ok();
            if (rt.TimeNanos() >= g_wait.Deadline)
                return Result::Failed("wait-scene: scene " + c.Args[0] + " not active after " +
                                      (c.Args.size() > 1 ? c.Args[1] : std::string("60")) +
                                      " s (active: " + std::to_string(rt.ActiveSceneIndex()) + ")");
            return Result::Later();
        }};
    r["wait-active"] = {
        1, 2, [](const Command& c, Runtime& rt, bool first) -> Result {
            double limit = 60;
            if (c.Args.size() > 1 && !ParseDouble(c.Args[1], limit))
                return Result::Failed("wait-active: '" + c.Args[1] +
                                      "' is not a number of seconds");
            if (first)
                g_wait.Deadline = rt.TimeNanos() + static_cast<int64_t>(limit * 1e9);
            // Looked up afresh on each call, so the object may be created, or replaced, while the
            // command waits. One that exists but is inactive, itself or through a parent, still
            // counts as not shown.
            if (auto* o = rt.Find(c.Args[0]); o && o->ActiveInHierarchy())
                return Result::Ok();
            if (rt.TimeNanos() >= g_wait.Deadline)
                return Result::Failed("wait-active: '" + c.Args[0] + "' not shown after " +
                                      (c.Args.size() > 1 ? c.Args[1] : std::string("60")) + " s");
            return Result::Later();
        }};
    r["wait"] = {
        1, 1, [](const Command& c, Runtime& rt, bool first) -> Result {
            double seconds;
            if (!ParseDouble(c.Args[0], seconds))
                return Result::Failed("wait: '" + c.Args[0] + "' is not a number of seconds");
            if (first)
                g_wait.Deadline = rt.TimeNanos() + static_cast<int64_t>(seconds * 1e9);
            // Reaching the deadline is success here, unlike in the two commands above, where it is
            // the failure.
            return rt.TimeNanos() >= g_wait.Deadline ? Result::Ok() : Result::Later();
        }};
    r["wait-frames"] = {
        1, 1, [](const Command& c, Runtime&, bool first) -> Result {
            long long frames;
            if (!ParseInt(c.Args[0], frames) || frames < 0)
                return Result::Failed("wait-frames: '" + c.Args[0] + "' is not a frame count");
            if (first)
                g_wait.Frames = frames;
            // Tests the old value, then decrements. With 2 the calls see 2, 1 and 0, so the
            // command finishes two frames after it started; with 0 it finishes on its first call.
            return g_wait.Frames-- <= 0 ? Result::Ok() : Result::Later();
        }};
    r["key"] = {
        1, 1, [](const Command& c, Runtime& rt, bool first) -> Result {
            static const std::pair<const char*, Key> NAMES[] = {{"back", Key::Back},
                                                                {"text-larger", Key::TextLarger},
                                                                {"text-smaller", Key::TextSmaller},
                                                                {"text-reset", Key::TextReset}};
            // Names are checked when the command runs, not in Load, so a misspelt key ends the
            // script only once it is reached.
            const auto* named = std::find_if(std::begin(NAMES), std::end(NAMES),
                                             [&](const auto& n) { return c.Args[0] == n.first; });
            if (named == std::end(NAMES))
                return Result::Failed("key: unknown key '" + c.Args[0] +
                                      "' (known: back, text-larger, text-smaller, "
                                      "text-reset)");
            // Pressed at the start of the next frame, so the screens see it in their
            // updates.
            if (first) {
                // Waiting one frame after queueing keeps the next command from running until the
                // updates of the frame with the key press are over.
                rt.GetInput().QueueKey(named->second);
                return Result::Later();
            }
            return Result::Ok();
        }};
    r["resize"] = {2, 2, [](const Command& c, Runtime& rt, bool) -> Result {
                       long long w, h;
                       // The range is checked before the casts to int below, so they cannot lose
                       // digits.
                       if (!ParseInt(c.Args[0], w) || !ParseInt(c.Args[1], h) || w <= 0 || h <= 0 ||
                           w > 16384 || h > 16384)
                           return Result::Failed("resize: '" + c.Args[0] + " " + c.Args[1] +
                                                 "' is not a screen size");
                       rt.SetScreenSize(static_cast<int>(w), static_cast<int>(h));
                       // Both the service and its function may be missing; then only the runtime's
                       // own screen size changes.
                       if (auto* handler = rt.Find<ScriptDriver::ResizeHandler>();
                           handler && handler->Resize)
                           handler->Resize(static_cast<int>(w), static_cast<int>(h));
                       return Result::Ok();
                   }};
    r["dump"] = {1, 1, [](const Command& c, Runtime& rt, bool) -> Result {
                     // Label texts come from content packages: invalid UTF-8 is written as U+FFFD.
                     std::string text = ScriptDriver::Dump(rt).dump(
                         2, ' ', false, nlohmann::json::error_handler_t::replace);
                     // "-" sends the dump to standard output; any other word is a file path, whose
                     // earlier content is replaced.
                     if (c.Args[0] == "-") {
                         std::cout << text << std::endl;
                         return Result::Ok();
                     }
                     std::ofstream out(c.Args[0], std::ios::binary);
                     if (!(out << text << "\n"))
                         return Result::Failed("dump: cannot write '" + c.Args[0] + "'");
                     return Result::Ok();
                 }};
    // For measurements from outside the app: appends "ran T1 drawn T2 cpu C" to the file, the
    // clock's time when the command ran and when its frame had ended (drawn and presented, in a
    // window), and the process's CPU time then (all in nanoseconds).
    r["mark"] = {
        1, 1, [](const Command& c, Runtime& rt, bool) -> Result {
            const int64_t ran = rt.GetClock().NowNanos();
            // The hook has to know its own id to remove itself, but the id exists only once
            // AddHook has returned. The lambda therefore shares this integer, which is filled in
            // by the assignment below.
            auto hook = std::make_shared<int>(0);
            *hook = rt.AddHook(Runtime::Phase::EndOfFrame, [&rt, hook, ran, path = c.Args[0]] {
                // Removed on its first run, so one mark writes one line. The path was captured by
                // value, and a failed write is only logged: by then the command has already
                // returned Ok.
                rt.RemoveHook(*hook);
                std::ofstream out(path, std::ios::binary | std::ios::app);
                timespec cpu{};
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
                if (!(out << "ran " << ran << " drawn " << rt.GetClock().NowNanos() << " cpu "
                          << static_cast<int64_t>(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec
                          << "\n"))
                    Log::Error("mark: cannot write '" + path + "'");
            });
            return Result::Ok();
        }};
    r["quit"] = {0, 0, [](const Command&, Runtime& rt, bool) -> Result {
                     // Step tests for a requested quit after each finished command, so lines after
                     // this one do not run.
                     rt.RequestQuit(0);
                     return Result::Ok();
                 }};
}

}  // namespace

// Built on first use, so the built-in commands are present before Register can add to the map, and
// a later registration under the same name replaces the built-in one.
std::map<std::string, ScriptDriver::CommandInfo>& ScriptDriver::Registry() {
    static std::map<std::string, CommandInfo> r = [] {
        std::map<std::string, CommandInfo> m;
        RegisterBuiltins(m);
        return m;
    }();
    return r;
}

ScriptDriver::ScriptDriver() = default;

// A replacement also applies to scripts already loaded, since Step finds handlers by name, but
// their argument counts were checked against the earlier limits.
void ScriptDriver::Register(const std::string& name, CommandInfo info) {
    Registry()[name] = std::move(info);
}
bool ScriptDriver::IsKnown(const std::string& name) {
    return Registry().count(name) != 0;
}

// A quote groups only at the start of a word: `"a b" c` gives `a b` and `c`, while `a"b c"` gives
// `a"b` and `c"`. An empty pair of quotes gives an empty word, and an unclosed quote runs to the
// end of the text. There is no escape for a quote inside quotes.
std::vector<std::string> ScriptDriver::SplitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= text.size())
            break;
        std::string word;
        if (text[i] == '"') {
            ++i;
            while (i < text.size() && text[i] != '"')
                word += text[i++];
            ++i;
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t')
                word += text[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

// Stops at the first bad line; the commands parsed before it stay in m_commands.
bool ScriptDriver::Load(const std::string& text, std::string& error) {
    m_commands.clear();
    m_next = 0;
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        // After the last line this moves pos past text.size(), which ends the loop also when that
        // line is blank or a comment.
        pos = end + 1;
        ++lineNo;
        // Files with CRLF line ends would otherwise keep the '\r' in their last word, as
        // SplitWords separates only at spaces and tabs.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // '#' counts only as the first non-blank character; later in a line it belongs to an
        // argument. Skipped lines are still counted in lineNo.
        auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        // The line now starts with a non-blank character, so SplitWords returns at least one word
        // and words[0] exists.
        line = line.substr(first);
        auto words = SplitWords(line);
        Command c;
        c.Line = lineNo;
        c.Name = words[0];
        c.Args.assign(words.begin() + 1, words.end());
        // The text after the first argument, for commands whose last argument is free text.
        auto afterName = line.find_first_of(" \t");
        // Works on the raw line, so spacing and quotes in the rest survive. For "cmd a  b c" the
        // positions are afterName 3, argStart 4, argEnd 5 and restStart 7, giving "b c". Without a
        // second argument Rest stays empty.
        if (afterName != std::string::npos) {
            auto argStart = line.find_first_not_of(" \t", afterName);
            auto argEnd =
                argStart == std::string::npos ? argStart : line.find_first_of(" \t", argStart);
            if (argEnd != std::string::npos) {
                auto restStart = line.find_first_not_of(" \t", argEnd);
                if (restStart != std::string::npos)
                    c.Rest = line.substr(restStart);
            }
        }
        auto it = Registry().find(c.Name);
        if (it == Registry().end()) {
            error = "line " + std::to_string(lineNo) + ": unknown command '" + c.Name + "'";
            return false;
        }
        int n = static_cast<int>(c.Args.size());
        if (n < it->second.MinArgs || (it->second.MaxArgs >= 0 && n > it->second.MaxArgs)) {
            // For wait-scene without arguments this reads "'wait-scene' takes 1 to 2 argument(s),
            // got 0"; equal limits print a single number.
            error = "line " + std::to_string(lineNo) + ": '" + c.Name + "' takes " +
                    std::to_string(it->second.MinArgs) +
                    (it->second.MaxArgs == it->second.MinArgs
                         ? ""
                         : " to " + (it->second.MaxArgs < 0 ? std::string("any")
                                                            : std::to_string(it->second.MaxArgs))) +
                    " argument(s), got " + std::to_string(n);
            return false;
        }
        m_commands.push_back(std::move(c));
        if (end == text.size())
            break;
    }
    return true;
}

// The hook refers to this driver and the runtime by address and its id is not kept, so the driver
// must stay alive and in place while the runtime runs frames. Attaching twice would step the
// script twice per frame.
void ScriptDriver::Attach(Runtime& runtime) {
    runtime.AddHook(Runtime::Phase::AfterUpdate, [this, &runtime] { Step(runtime); });
}

void ScriptDriver::Step(Runtime& runtime) {
    if (m_failed || runtime.QuitRequested())
        return;
    while (m_next < m_commands.size()) {
        const Command& c = m_commands[m_next];
        // Not compared with end(): Load accepted only known names, and entries are never taken out
        // of the registry.
        auto it = Registry().find(c.Name);
        Result r = it->second.Run(c, runtime, m_firstCall);
        // m_next stays put, so the next frame calls the same command again, now with firstCall
        // false.
        if (r.State == Status::Wait) {
            m_firstCall = false;
            return;
        }
        // Reset before the next command starts, which is what makes it set up its own deadline or
        // count.
        m_firstCall = true;
        if (r.State == Status::Fail) {
            m_failed = true;
            Log::Error("script line " + std::to_string(c.Line) + ": " + r.Error);
            runtime.RequestQuit(1);
            return;
        }
        ++m_next;
        // Leaves before the RequestQuit(0) below, so a status that a command has requested is not
        // followed by a second request.
        if (runtime.QuitRequested())
            return;
    }
    // Reached once every command is done; an empty script gets here on its first step.
    runtime.RequestQuit(0);
}

// Components add their own keys to the same JSON object, so a key they share with the three above
// would overwrite it. Inactive objects are included with "active" false, destroyed ones that are
// still in the tree are left out, and "children" appears only when there are some.
nlohmann::json ScriptDriver::DumpObject(const GameObject& object) {
    nlohmann::json j;
    j["name"] = object.Name();
    j["path"] = object.Path();
    j["active"] = object.ActiveInHierarchy();
    for (auto& c : object.Components())
        c->Describe(j);
    nlohmann::json children = nlohmann::json::array();
    for (size_t i = 0; i < object.ChildCount(); ++i)
        if (!object.Child(i)->IsDestroyed())
            children.push_back(DumpObject(*object.Child(i)));
    if (!children.empty())
        j["children"] = std::move(children);
    return j;
}

// Unlike "children", "objects" is present even when empty, so readers can rely on the key.
nlohmann::json ScriptDriver::Dump(const Runtime& runtime) {
    nlohmann::json roots = nlohmann::json::array();
    for (size_t i = 0; i < runtime.RootCount(); ++i)
        if (!runtime.Root(i)->IsDestroyed())
            roots.push_back(DumpObject(*runtime.Root(i)));
    return nlohmann::json{{"scene", runtime.ActiveSceneIndex()}, {"objects", roots}};
}

}  // namespace Engine
