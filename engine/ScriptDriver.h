#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Engine {

class Runtime;
class GameObject;

// Drives the app from a text script, one command per line ('#' starts a comment), for end-to-end
// runs, screenshots and tests. Commands run after the frame's updates; a command may take several
// frames. An error names the script line and ends the app with a non-zero exit status.
class ScriptDriver {
public:
    struct Command {
        int Line = 0;
        std::string Name;
        std::vector<std::string> Args;  // words; "double quotes" group words
        std::string Rest;               // the text after the first argument, as written
    };

    enum class Status { Done, Wait, Fail };
    struct Result {
        Status State = Status::Done;
        std::string Error;
        static Result Ok() { return {}; }
        static Result Later() { return {Status::Wait, {}}; }
        static Result Failed(std::string error) { return {Status::Fail, std::move(error)}; }
    };

    // Called once per frame until it returns Done or Fail; `firstCall` is true on the first frame.
    using Handler = std::function<Result(const Command&, Runtime&, bool firstCall)>;

    struct CommandInfo {
        int MinArgs = 0;
        int MaxArgs = 0;  // -1: any
        Handler Run;
    };

    ScriptDriver();

    // Parses a script; returns false with "line N: ..." in error on a bad line.
    bool Load(const std::string& text, std::string& error);
    const std::vector<Command>& Commands() const { return m_commands; }

    // Adds or replaces a command (the UI layer adds tap, select, shot, expect).
    static void Register(const std::string& name, CommandInfo info);
    static bool IsKnown(const std::string& name);

    // Hooks the driver into the runtime; at the end of the script the app quits with status 0.
    void Attach(Runtime& runtime);
    bool Failed() const { return m_failed; }

    // The object tree as JSON: name, path, active, what components show, children.
    static nlohmann::json Dump(const Runtime& runtime);
    static nlohmann::json DumpObject(const GameObject& object);
    // Words of a line, with "double quotes" grouping.
    static std::vector<std::string> SplitWords(const std::string& text);

    // Called when `resize` changes the screen (the window backend resizes its window).
    // The display of a runtime sets this service so that "resize" reaches the window too.
    struct ResizeHandler {
        std::function<void(int, int)> Resize;
    };

private:
    void Step(Runtime& runtime);
    static std::map<std::string, CommandInfo>& Registry();

    std::vector<Command> m_commands;
    size_t m_next = 0;
    bool m_firstCall = true;
    bool m_failed = false;
};

}  // namespace Engine
