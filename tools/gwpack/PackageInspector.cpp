/*
 * Loads a package into a Gloamwick message and prints it as indented text or as JSON. Loading
 * passes the file's bytes through the ZIP entry to the protobuf parser and stops at the first step
 * that fails. The text form walks the message by reflection, so it follows the schema without
 * naming its fields; PrintMessage and PrintSingle call each other to descend into nested messages.
 * The JSON form comes from protobuf's own converter and is then reordered by SortMaps. Both forms
 * sort the string tables by key, so that two packages can be compared.
 */
#include "tools/gwpack/PackageInspector.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>
#include <google/protobuf/timestamp.pb.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/time_util.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

#include "base/Files.h"
#include "tools/gwpack/PackageArchive.h"

namespace GW::GwPack {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// Escapes line breaks, tabs, quotes and backslashes, so a text of several lines takes one line of
// output and its end can be told from a quote inside it. Other bytes, those of UTF-8 letters
// included, pass through as they are.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// The shortest text that reads back as the same value: 0.15, not 0.150000006.
template <typename T>
std::string FloatText(T value) {
    // Without a precision, to_chars picks the shortest form for the type T itself, so a float must
    // not be widened first: 0.15f as a double would print as 0.15000000596046448. It writes no
    // terminator, which is why the string is cut at result.ptr. The buffer has ample room for the
    // shortest form of a float or a double.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Keeps only a reference to the stream, which must outlive the printer. The depth counts indent
// steps of two spaces and is handed down through the calls, so nothing has to be restored when a
// nested message ends.
class TextPrinter {
public:
    explicit TextPrinter(std::ostream& out) : m_out(out) {}

    void PrintMessage(const Message& message, int depth) {
        const auto* descriptor = message.GetDescriptor();
        const Reflection* reflection = message.GetReflection();
        if (descriptor->full_name() == "google.protobuf.Timestamp") {
            // The check of the full name makes this cast valid: a Timestamp inside a generated
            // message is an object of the generated Timestamp class.
            const auto& ts = static_cast<const google::protobuf::Timestamp&>(message);
            Indent(depth);
            m_out << "seconds: " << ts.seconds() << "\n";
            Indent(depth);
            m_out << "nanos: " << ts.nanos() << "\n";
            Indent(depth);
            // TimeUtil::ToString expects a valid Timestamp, which runs from year 1 to the end of
            // year 9999, so both parts are tested before the call. The raw numbers are already
            // printed by then, so a value out of range can still be read.
            if (ts.seconds() >= -62135596800 && ts.seconds() <= 253402300799 && ts.nanos() >= 0 &&
                ts.nanos() <= 999999999)
                m_out << "# " << google::protobuf::util::TimeUtil::ToString(ts) << "\n";
            else
                m_out << "# outside the range of dates\n";
            return;
        }
        std::vector<const FieldDescriptor*> fields;
        for (int i = 0; i < descriptor->field_count(); ++i)
            fields.push_back(descriptor->field(i));
        // The descriptor lists fields as the schema declares them, which need not be the order of
        // their numbers.
        std::sort(fields.begin(), fields.end(),
                  [](auto* a, auto* b) { return a->number() < b->number(); });
        for (const FieldDescriptor* field : fields) {
            // The map test has to come first, because protobuf counts a map field as repeated too
            // and it would otherwise print as an unsorted list of entry messages.
            if (field->is_map())
                PrintMap(message, field, depth);
            else if (field->is_repeated())
                PrintRepeated(message, field, depth);
            else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE &&
                     !reflection->HasField(message, field)) {
                // Only a message field is reported as absent. An unset scalar goes on to
                // PrintSingle and shows its default, such as 0 or an empty text in quotes.
                Indent(depth);
                m_out << field->name() << ": (absent)\n";
            } else
                PrintSingle(message, field, -1, depth, field->name());
        }
        // These are fields that the parser met but the schema built in here does not define, as in
        // a package made with a newer schema. The count covers this message alone; nested messages
        // print their own.
        int unknown = reflection->GetUnknownFields(message).field_count();
        if (unknown > 0) {
            Indent(depth);
            m_out << "# " << unknown << " unknown field(s) skipped\n";
        }
    }

private:
    void Indent(int depth) { m_out << std::string(static_cast<size_t>(depth) * 2, ' '); }

    // The count line comes first, so an empty list still shows, as 0 items. The items follow one
    // step deeper, labelled from [0].
    void PrintRepeated(const Message& message, const FieldDescriptor* field, int depth) {
        const Reflection* r = message.GetReflection();
        int count = r->FieldSize(message, field);
        Indent(depth);
        m_out << field->name() << ": " << count << (count == 1 ? " item" : " items") << "\n";
        for (int i = 0; i < count; ++i) {
            // Appended, not "[" + text: g++ 12 at -O2 and above warns falsely (-Wrestrict) about
            // the insert at the front that operator+ inlines.
            std::string label = "[";
            label.append(std::to_string(i)).append("]");
            PrintSingle(message, field, i, depth + 1, label);
        }
    }

    void PrintMap(const Message& message, const FieldDescriptor* field, int depth) {
        const Reflection* r = message.GetReflection();
        int count = r->FieldSize(message, field);
        const FieldDescriptor* keyField = field->message_type()->map_key();
        const FieldDescriptor* valueField = field->message_type()->map_value();
        // Reflection shows a map as a list of entry messages in no fixed order. Sorting pointers
        // to them leaves the message itself untouched.
        std::vector<const Message*> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back(&r->GetRepeatedMessage(message, field, i));
        // GetString is allowed only on a string field, so this handles maps with string keys; a
        // map with another key type would need a different accessor and comparison.
        auto keyOf = [&](const Message* e) { return e->GetReflection()->GetString(*e, keyField); };
        std::sort(entries.begin(), entries.end(),
                  [&](auto* a, auto* b) { return keyOf(a) < keyOf(b); });
        Indent(depth);
        m_out << field->name() << ": " << count << (count == 1 ? " entry" : " entries") << "\n";
        // The entry's value is an ordinary single field of the entry message, so PrintSingle can
        // print it with the quoted key as its label.
        for (const Message* e : entries)
            PrintSingle(*e, valueField, -1, depth + 1, Quote(keyOf(e)));
    }

    // Prints one value after its label. An index of 0 or more picks an item of a repeated field,
    // while -1 means a field that is not repeated. The two kinds need different accessors in
    // protobuf, and calling the wrong one is a usage error, hence the choice in each case below.
    void PrintSingle(const Message& m, const FieldDescriptor* f, int index, int depth,
                     const std::string& label) {
        const Reflection* r = m.GetReflection();
        bool rep = index >= 0;
        Indent(depth);
        m_out << label << ":";
        // A nested message starts on the next line, so a space here would be left hanging at the
        // end of the line.
        if (f->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
            m_out << ' ';
        switch (f->cpp_type()) {
            case FieldDescriptor::CPPTYPE_STRING:
                m_out << Quote(rep ? r->GetRepeatedString(m, f, index) : r->GetString(m, f));
                break;
            case FieldDescriptor::CPPTYPE_BOOL:
                m_out << ((rep ? r->GetRepeatedBool(m, f, index) : r->GetBool(m, f)) ? "true"
                                                                                     : "false");
                break;
            case FieldDescriptor::CPPTYPE_FLOAT:
                m_out << FloatText(rep ? r->GetRepeatedFloat(m, f, index) : r->GetFloat(m, f));
                break;
            case FieldDescriptor::CPPTYPE_DOUBLE:
                m_out << FloatText(rep ? r->GetRepeatedDouble(m, f, index) : r->GetDouble(m, f));
                break;
            case FieldDescriptor::CPPTYPE_INT32:
                m_out << (rep ? r->GetRepeatedInt32(m, f, index) : r->GetInt32(m, f));
                break;
            case FieldDescriptor::CPPTYPE_INT64:
                m_out << (rep ? r->GetRepeatedInt64(m, f, index) : r->GetInt64(m, f));
                break;
            case FieldDescriptor::CPPTYPE_UINT32:
                m_out << (rep ? r->GetRepeatedUInt32(m, f, index) : r->GetUInt32(m, f));
                break;
            case FieldDescriptor::CPPTYPE_UINT64:
                m_out << (rep ? r->GetRepeatedUInt64(m, f, index) : r->GetUInt64(m, f));
                break;
            case FieldDescriptor::CPPTYPE_ENUM: {
                // An enum field may hold a number its enum does not name; show the number then.
                int value = rep ? r->GetRepeatedEnumValue(m, f, index) : r->GetEnumValue(m, f);
                const auto* named = f->enum_type()->FindValueByNumber(value);
                m_out << (named ? named->name() + " (" + std::to_string(value) + ")"
                                : std::to_string(value));
                break;
            }
            case FieldDescriptor::CPPTYPE_MESSAGE:
                m_out << "\n";
                PrintMessage(rep ? r->GetRepeatedMessage(m, f, index) : r->GetMessage(m, f),
                             depth + 1);
                // The nested message has ended its own lines; a break would add an empty one after
                // it.
                return;
        }
        m_out << "\n";
    }

    std::ostream& m_out;
};

// The only map fields of the schema are named "Strings" (Localization and LocalizedString).
void SortMaps(nlohmann::ordered_json& node) {
    // The order of items in an array is part of the data, so they are searched for maps but not
    // moved.
    if (node.is_array()) {
        for (auto& item : node)
            SortMaps(item);
        return;
    }
    if (!node.is_object())
        return;
    for (auto& [key, value] : node.items()) {
        // In JSON a map and a message are both plain objects, so only the key tells them apart. A
        // map field of another name would have to be added here, or it would keep its hash order.
        if (key == "Strings" && value.is_object()) {
            std::vector<std::pair<std::string, nlohmann::ordered_json>> entries;
            for (auto& [k, v] : value.items())
                entries.emplace_back(k, std::move(v));
            std::sort(entries.begin(), entries.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            // An ordered_json object keeps the order of insertion, so it is emptied and filled
            // again from the sorted pairs: de, en, ar comes out as ar, de, en.
            value = nlohmann::ordered_json::object();
            for (auto& [k, v] : entries)
                value[k] = std::move(v);
        }
        // Going down after the sort reaches the inner tables as well: the ids are ordered first,
        // then the languages below each id.
        SortMaps(value);
    }
}

}  // namespace

Base::Result<GW::Proto::Gloamwick> PackageInspector::Load(const std::filesystem::path& path) {
    auto bytes = Base::ReadWholeFile(path);
    if (!bytes)
        return Base::Failure("", "cannot read " + path.string());
    auto data = PackageArchive::ReadData(bytes.Value());
    if (!data)
        return data.Error();
    GW::Proto::Gloamwick message;
    // Unknown fields do not make the parse fail; they stay in the message, and PrintText counts
    // them.
    if (!message.ParseFromString(data.Value()))
        return Base::Failure("", "the entry data is not a valid Gloamwick message");
    return message;
}

void PackageInspector::PrintText(const GW::Proto::Gloamwick& message, std::ostream& out) {
    out << "Gloamwick\n";
    TextPrinter(out).PrintMessage(message, 1);
}

Base::Status PackageInspector::PrintJson(const GW::Proto::Gloamwick& message, std::ostream& out) {
    google::protobuf::util::JsonPrintOptions options;
    // SortMaps looks for a key in the schema's spelling, which this option keeps.
    options.preserve_proto_field_names = true;
    // This adds scalars at their default and empty lists and maps. An unset message field still
    // stays out of the JSON, whereas PrintText shows it as (absent).
    options.always_print_primitive_fields = true;
    std::string json;
    auto status = google::protobuf::util::MessageToJsonString(message, &json, options);
    if (!status.ok())
        return Base::Failure("", "cannot print as JSON: " + std::string(status.message()));
    // Map entries come out in hash order; sorting them makes two dumps comparable with diff.
    auto ordered = nlohmann::ordered_json::parse(json);
    SortMaps(ordered);
    // Any indent puts each value on a line of its own, which a line-based diff needs; one space
    // keeps the dump small.
    out << ordered.dump(1) << '\n';
    return Base::DONE;
}

}  // namespace GW::GwPack
