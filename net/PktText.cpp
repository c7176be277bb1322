/*
 * Turns packet types and messages into log text, masking a password on a copy so that the message
 * itself goes out unchanged.
 */
#include "net/PktText.h"

#include <memory>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/text_format.h>

// A value without a name, say 9999, comes out as "9999".
std::string PktText::TypeName(PKT_TYPE type) {
  std::string_view name = EnumName(type);
  if (!name.empty()) return std::string(name);
  return std::to_string(static_cast<int32_t>(type));
}

std::string PktText::ForLog(const google::protobuf::Message& msg) {
  const google::protobuf::Message* shown = &msg;
  std::unique_ptr<google::protobuf::Message> masked;
  const google::protobuf::FieldDescriptor* pwd = msg.GetDescriptor()->FindFieldByName("pwd");
  // Reflection's GetString requires a singular string field, so type and repetition are tested
  // before the value is read. An empty password stays as it is and saves the copy.
  if (pwd != nullptr && pwd->type() == google::protobuf::FieldDescriptor::TYPE_STRING && !pwd->is_repeated() &&
      !msg.GetReflection()->GetString(msg, pwd).empty()) {
    masked.reset(msg.New());
    masked->CopyFrom(msg);
    masked->GetReflection()->SetString(masked.get(), pwd, "***");
    shown = masked.get();
  }
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  printer.SetUseUtf8StringEscaping(true);
  std::string text;
  printer.PrintToString(*shown, &text);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
