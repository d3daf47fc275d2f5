/*
 * Turns ContentSources into two protobuf messages and writes each as a package with a JSON info
 * file beside it. A message is serialized, parsed back as a check, put into a ZIP archive through
 * PackageArchive and read again from disk, so the info file describes the bytes that were really
 * stored. Stories hold no texts themselves: their fields carry string ids, and a localization
 * table in the same message maps each id to one text per language. The content package goes first,
 * and a failure ends the run without removing what was already written.
 */
#include "tools/gwpack/PackageBuilder.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>

#include "base/Files.h"
#include "base/Sha1.h"
#include "base/Sha256.h"
#include "content/PackageNames.h"
#include "tools/gwpack/PackageArchive.h"

namespace GW::GwPack {
namespace {

using GW::Proto::Localization::Localization;

// Both map lookups create what is missing, so the first language of an id makes its entry and
// later ones join it. The same id and language given twice keeps the later text.
void AddText(Localization& table, const std::string& id, const std::string& language,
             const std::string& text) {
    (*(*table.mutable_strings())[id].mutable_strings())[language] = text;
}

Base::Status WritePackage(const google::protobuf::Message& message, int32_t build,
                          const std::filesystem::path& packagePath) {
    std::string data = PackageBuilder::SerializeDeterministic(message);
    // A package the app cannot decode must not be reported as built.
    std::unique_ptr<google::protobuf::Message> check(message.New());
    if (!check->ParseFromString(data))
        return Base::Failure("", packagePath.filename().string() + " would not decode in the app");
    if (auto written = PackageArchive::Write(packagePath, data); !written)
        return written;
    // Size and hashes must describe the ZIP file and not the message inside it, so they are taken
    // from the finished archive.
    auto packageBytes = Base::ReadWholeFile(packagePath);
    if (!packageBytes)
        return Base::Failure("", "cannot read back " + packagePath.string());
    auto infoPath = packagePath;
    infoPath.replace_extension(".json");
    if (!Base::WriteFileAtomically(
            infoPath,
            PackageBuilder::InfoJson(build, packagePath.filename().string(), packageBytes.Value())))
        return Base::Failure("", "cannot write " + infoPath.string());
    return Base::DONE;
}

}  // namespace

GW::Proto::Gloamwick PackageBuilder::ContentMessage(const ContentSources& sources) {
    GW::Proto::Gloamwick root;
    Localization& table = *root.mutable_storieslocalization();
    for (const auto& src : sources.Stories) {
        GW::Proto::Story& story = *root.add_stories();
        // With the editor name Foo the title field holds the id Story.Foo.Title, and the table
        // keeps the text under that id. Editor names must therefore be unique: two equal ones
        // would share ids, and the later story's texts would replace the earlier ones.
        const std::string prefix = "Story." + src.EditorName + ".";
        story.mutable_id()->set_value(src.Id);
        story.set_editorname(src.EditorName);
        story.set_title(prefix + "Title");
        story.set_text(prefix + "Text");
        story.set_authors(src.Authors);
        story.set_who(prefix + "Who");
        story.set_why(prefix + "Why");
        story.set_where(prefix + "Where");
        story.set_how(prefix + "How");
        story.set_weapon(prefix + "Weapon");
        // The value is taken over by its number, so the source's gender values must agree with
        // those of GenderType.
        story.set_bodygender(static_cast<GW::Proto::GenderType>(src.Gender));
        story.set_bodytext(prefix + "BodyText");
        for (const auto& w : src.Wounds) {
            auto& wound = *story.add_wounds();
            wound.set_x(w.X);
            wound.set_y(w.Y);
        }
        story.set_showparentaladvisory(src.Advisory);
        story.mutable_releasetimestamp()->set_seconds(src.ReleaseSeconds);
        story.mutable_releasetimestamp()->set_nanos(src.ReleaseNanos);
        story.set_stringidprefix(prefix);
        for (const auto& code : src.Languages)
            story.add_enabledlanguages(code);

        // The suffixes must match those put into the fields above, or a field would name an id
        // that the table lacks. The languages come from Texts and not from the enabled list, so a
        // text is stored even if its language is not enabled.
        for (const auto& [code, t] : src.Texts) {
            AddText(table, prefix + "Title", code, t.Title);
            AddText(table, prefix + "Text", code, t.Text);
            AddText(table, prefix + "Who", code, t.Who);
            AddText(table, prefix + "Why", code, t.Why);
            AddText(table, prefix + "Where", code, t.Where);
            AddText(table, prefix + "How", code, t.How);
            AddText(table, prefix + "Weapon", code, t.Weapon);
            AddText(table, prefix + "BodyText", code, t.Body);
        }
    }
    return root;
}

GW::Proto::Gloamwick PackageBuilder::AppLocalizationMessage(const ContentSources& sources) {
    GW::Proto::Gloamwick root;
    // Asking for the mutable table marks it as present, so the message carries one even when there
    // are no app strings.
    Localization& table = *root.mutable_applocalization();
    for (const auto& [id, texts] : sources.AppStrings)
        for (const auto& [code, text] : texts)
            AddText(table, id, code, text);
    return root;
}

std::string PackageBuilder::SerializeDeterministic(const google::protobuf::Message& message) {
    std::string out;
    {
        // The coded stream gives back its unused buffer space when it is destroyed. The inner
        // block ends it before out is returned, as out could otherwise have surplus bytes at its
        // end.
        google::protobuf::io::StringOutputStream raw(&out);
        google::protobuf::io::CodedOutputStream coded(&raw);
        coded.SetSerializationDeterministic(true);
        message.SerializeToCodedStream(&coded);
    }
    return out;
}

std::string PackageBuilder::Sha1Hex(const std::string& bytes) {
    // libcrypto fails only when it is broken; an empty digest never matches a package.
    return Sha1::Hex(bytes).ValueOr("");
}

std::string PackageBuilder::InfoJson(int32_t build, const std::string& packageName,
                                     const std::string& packageBytes) {
    // The ordered type writes keys in the order they are assigned. ServerTree compares and signs
    // this text byte for byte, so another key order or spacing would make an unchanged build look
    // changed.
    nlohmann::ordered_json info;
    info["Build"] = build;
    info["Size"] = static_cast<int64_t>(packageBytes.size());
    info["SHA1"] = Sha1Hex(packageBytes);
    // An explicit array, because a value left unset would be written as null and not as [].
    info["Dependencies"] = nlohmann::ordered_json::array();
    // What a signature vouches for: the package's bytes and which package it is.
    info["SHA256"] = Sha256::Hex(packageBytes);
    info["Package"] = packageName;
    return info.dump();
}

Base::Status PackageBuilder::WriteAll(const ContentSources& sources, int32_t build,
                                      const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A folder that already exists sets no error, so only a real failure stops here.
    if (ec)
        return Base::Failure("", "cannot create " + folder.string() + ": " + ec.message());
    if (auto written = WritePackage(ContentMessage(sources), build, folder / GW::CONTENT_PACKAGE);
        !written)
        return written;
    return WritePackage(AppLocalizationMessage(sources), build,
                        folder / GW::APP_LOCALIZATION_PACKAGE);
}

}  // namespace GW::GwPack
