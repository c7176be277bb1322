#pragma once
// Problem reports, one JSON line each in reports.jsonl (0600), up to a size cap; past the
// cap a report is refused (and logged), never written half. Lobby context only.

#include <cstdint>
#include <map>
#include <string>

class ReportStore {
 public:
  enum class Result { Stored, Full, Failed };

  ReportStore(std::string path, int64_t maxBytes);
  // `fields`: the form fields as sent (the user name in them is only a claim).
  Result Append(int64_t unixTime, const std::string& remote, const std::map<std::string, std::string>& fields);
  int64_t Size() const { return size_; }

 private:
  std::string path_;
  int64_t maxBytes_;
  int64_t size_ = -1;
};
