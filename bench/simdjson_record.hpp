#pragma once
// The bridge's job done with simdjson's On-Demand reader, the yardstick of
// bridge_bench: every value walked, so that all of the text is checked as
// Zolva's reader checks it (strings decoded, numbers and literals read); the
// fields picked regardless of letter case, the last one winning; `id` as a
// 64-bit integer, `method` decoded; and each params element's text kept as
// sent (a view, as Zolva's reader keeps it). This version of On-Demand has
// no way to say where a value ends, so an element's text runs from its
// first token to where the next element's, the next key's or the record's
// end begins, less the separators between. The input is copied into
// simdjson's padded buffer once, outside the timed loop, which favours the
// yardstick; text after the record is not looked at.
#include <simdjson.h>

#include <string>
#include <string_view>

#include "core/call_record.hpp"

namespace bench {

class SimdjsonRecordReader {
 public:
  explicit SimdjsonRecordReader(const std::string& text) : padded_(text) {}

  // False when simdjson refuses the text or a field has the wrong type.
  bool read(zolva::CallRecord& record) {
    using namespace simdjson;
    ondemand::document doc;
    ondemand::object object;
    if (parser_.iterate(padded_).get(doc) || doc.get_object().get(object)) return false;
    openParams_ = nullptr;
    for (auto field : object) {
      std::string_view key;
      ondemand::raw_json_string raw;
      if (field.key().get(raw) || field.unescaped_key().get(key)) return false;
      endParams(record, raw.raw() - 1);
      ondemand::value value = field.value();
      const Field which = zolva::callRecordField(key);
      bool null = false;
      if (which != Field::None && value.is_null().get(null)) return false;
      if (null) {
        if (which == Field::Id) record.id = 0;
        if (which == Field::Method) record.method.clear();
        if (which == Field::Params) record.params.clear();
      } else if (which == Field::Id) {
        if (value.get_int64().get(record.id)) return false;
      } else if (which == Field::Method) {
        std::string_view method;
        if (value.get_string().get(method)) return false;
        record.method.assign(method);
      } else if (which == Field::Params) {
        if (!readParams(value, record)) return false;
      } else if (!walk(value)) {
        return false;
      }
    }
    endParams(record, padded_.data() + padded_.size());
    return true;
  }

 private:
  using Field = zolva::CallRecordField;

  // Reads a value whole, and with it everything inside it.
  static bool walk(simdjson::ondemand::value value) {
    using namespace simdjson;
    ondemand::json_type type;
    if (value.type().get(type)) return false;
    switch (type) {
      case ondemand::json_type::array: {
        ondemand::array array;
        if (value.get_array().get(array)) return false;
        for (auto element : array) {
          ondemand::value inner;
          if (element.get(inner) || !walk(inner)) return false;
        }
        return true;
      }
      case ondemand::json_type::object: {
        ondemand::object object;
        if (value.get_object().get(object)) return false;
        for (auto field : object) {
          std::string_view key;
          if (field.unescaped_key().get(key) || !walk(field.value())) return false;
        }
        return true;
      }
      case ondemand::json_type::string: {
        std::string_view text;
        return !value.get_string().get(text);
      }
      case ondemand::json_type::number: {
        ondemand::number number;
        return !value.get_number().get(number);
      }
      case ondemand::json_type::boolean: {
        bool b;
        return !value.get_bool().get(b);
      }
      case ondemand::json_type::null: {
        bool null = false;
        return !value.is_null().get(null) && null;
      }
    }
    return false;
  }

  static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // The end of the text before `next`, less white space and the separators
  // in `separators` (read backwards).
  static const char* before(const char* next, std::string_view separators) {
    while (space(next[-1])) --next;
    for (const char separator : separators) {
      if (next[-1] == separator) --next;
      while (space(next[-1])) --next;
    }
    return next;
  }

  bool readParams(simdjson::ondemand::value& value, zolva::CallRecord& record) {
    using namespace simdjson;
    ondemand::array params;
    if (value.get_array().get(params)) return false;
    record.params.clear();
    const char* start = nullptr;
    for (auto element : params) {
      ondemand::value inner;
      if (element.get(inner)) return false;
      const char* next = inner.raw_json_token().data();
      if (start) record.params.emplace_back(start, before(next, ",") - start);
      start = next;
      if (!walk(inner)) return false;
    }
    openParams_ = start;
    return true;
  }

  // The last params element ends before `next` (the next key's quote, or
  // the end of the text).
  void endParams(zolva::CallRecord& record, const char* next) {
    if (!openParams_) return;
    const bool atEnd = next == padded_.data() + padded_.size();
    record.params.emplace_back(openParams_, before(next, atEnd ? "}]" : ",]") - openParams_);
    openParams_ = nullptr;
  }

  simdjson::padded_string padded_;
  simdjson::ondemand::parser parser_;
  const char* openParams_ = nullptr;  // the last params element read, whose end is not known yet
};

}  // namespace bench
