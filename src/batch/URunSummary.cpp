#include "batch/URunSummary.h"

#include <cstdio>
#include <ctime>

namespace quarrow {

namespace {

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

long long RowsPerSecond(const TItemResult& item) {
  return item.Seconds > 0 ? static_cast<long long>(item.Records / item.Seconds) : 0;
}

std::string Padded(std::string text, size_t width, bool right) {
  if (text.size() >= width) return text;
  return right ? std::string(width - text.size(), ' ') + text : text + std::string(width - text.size(), ' ');
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string SummaryTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

std::vector<std::string> SummaryTable(const TRunSummary& summary) {
  struct Column {
    const char* title;
    bool right;
  };
  static const Column kColumns[] = {{"Source -> destination", false}, {"Result", false}, {"Done", false},
                                    {"Read", true}, {"Written", true}, {"Rejected", true}, {"Seconds", true},
                                    {"Rows/s", true}, {"Bad-row file", false}};
  std::vector<std::vector<std::string>> rows;
  for (const TItemResult& item : summary.Items) {
    rows.push_back({item.Name + " -> " + (item.DestName.empty() ? "?" : item.DestName), item.Result, item.Action,
                    std::to_string(item.Read), std::to_string(item.Records), std::to_string(item.Rejected),
                    Fixed(item.Seconds, 2), std::to_string(RowsPerSecond(item)), item.BadFile});
  }
  constexpr size_t kCount = std::size(kColumns);
  size_t widths[kCount];
  for (size_t c = 0; c < kCount; ++c) {
    widths[c] = std::string(kColumns[c].title).size();
    for (const auto& row : rows) widths[c] = std::max(widths[c], row[c].size());
  }
  auto line = [&](auto cell) {
    std::string text;
    for (size_t c = 0; c < kCount; ++c) text += "  " + Padded(cell(c), c + 1 == kCount ? 0 : widths[c], kColumns[c].right);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  std::vector<std::string> lines = {"Summary: " + std::to_string(summary.Items.size()) + " table(s)"};
  lines.push_back(line([&](size_t c) { return std::string(kColumns[c].title); }));
  for (const auto& row : rows) lines.push_back(line([&](size_t c) { return row[c]; }));
  return lines;
}

std::string SummaryJson(const TRunSummary& summary, int exitStatus) {
  std::string json = "{\n  \"exit_status\": " + std::to_string(exitStatus) + ",\n  \"started\": " +
                     JsonString(summary.Started) + ",\n  \"ended\": " + JsonString(summary.Ended) + ",\n  \"items\": [";
  for (size_t i = 0; i < summary.Items.size(); ++i) {
    const TItemResult& item = summary.Items[i];
    json += std::string(i ? "," : "") + "\n    {\"source\": " + JsonString(item.Name) +
            ", \"destination\": " + JsonString(item.DestName) + ", \"result\": " + JsonString(item.Result) +
            ", \"done\": " + JsonString(item.Action) + ", \"read\": " + std::to_string(item.Read) +
            ", \"written\": " + std::to_string(item.Records) + ", \"rejected\": " + std::to_string(item.Rejected) +
            ", \"seconds\": " + Fixed(item.Seconds, 3) + ", \"rows_per_second\": " +
            std::to_string(RowsPerSecond(item)) + ", \"bad_row_file\": " +
            (item.BadFile.empty() ? std::string("null") : JsonString(item.BadFile)) + "}";
  }
  json += std::string(summary.Items.empty() ? "" : "\n  ") + "],\n  \"errors\": [";
  for (size_t i = 0; i < summary.Errors.size(); ++i) {
    json += std::string(i ? "," : "") + "\n    " + JsonString(summary.Errors[i]);
  }
  json += std::string(summary.Errors.empty() ? "" : "\n  ") + "]\n}\n";
  return json;
}

}  // namespace quarrow
