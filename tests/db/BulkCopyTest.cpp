// The bulk copy's values as the TDS test server stores them. Bytes are read where the caller holds
// them, when the row is sent: each row must take the bytes of its own caller, whatever the buffer
// holds before or after. A marked value is built in the copy's own buffer. Empty values and NULLs
// must stay apart where the caller can tell them apart.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/UniConnection.h"
#include "platform/TextEncoding.h"
#include "support/TdsTestServer.h"
#include "support/TestConnections.h"

namespace quarrow::test {
namespace {

using Column = ProviderBulkCopy::Column;

// `size` bytes that differ from those of another `seed`.
std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed * 7) % 251);
  return bytes;
}

class BulkCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection = TestServerConnection(server);
    connection->Open();
  }

  TdsTestServer server;
  std::unique_ptr<TUniConnection> connection;
};

TEST_F(BulkCopyTest, EachRowTakesTheBytesItsCallerHoldsWhenItIsSent) {
  connection->ExecSQL("create table pointed (id int, b varbinary(max), c varchar(max))");
  struct Row {
    std::optional<std::string> bytes;  // varbinary, none for NULL
    std::optional<std::string> chars;  // varchar, in its code page
  };
  const std::vector<Row> rows = {
      {Pattern(300000, 1), std::string(9000, 'x')},
      {Pattern(70000, 2), std::string("abc")},  // shorter, other bytes, in the same buffers
      {std::nullopt, std::nullopt},             // NULLs after the buffers were released
      {std::string("\x00\xff\x01", 3), std::string("d e")},
      {Pattern(120000, 3), std::nullopt},
      {std::nullopt, std::string(5000, 'y')},
  };
  {
    auto copy = connection->BeginBulkCopy("pointed", {Column::Integer, Column::Bytes, Column::Chars});
    // One buffer per column, reused row after row as a batch's slots are.
    std::string bytes, chars;
    for (size_t k = 0; k < rows.size(); ++k) {
      copy->SetInteger(0, static_cast<int64_t>(k));
      if (rows[k].bytes) {
        bytes = *rows[k].bytes;
        copy->SetBytes(1, bytes);
      } else {
        copy->SetNull(1);
      }
      if (rows[k].chars) {
        chars = *rows[k].chars;
        copy->SetBytes(2, chars);
      } else {
        copy->SetNull(2);
      }
      copy->Send();
      // Sent: what the buffers hold from now on is no business of this row, nor of a NULL after it.
      bytes.assign(bytes.size(), '\x55');
      std::string().swap(bytes);
      std::string().swap(chars);
    }
    EXPECT_EQ(copy->Done(), static_cast<int64_t>(rows.size()));
  }
  const Rows stored = QueryRows(*connection, "select id, b, c from pointed order by id");
  ASSERT_EQ(stored.size(), rows.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE("row " + std::to_string(k));
    EXPECT_EQ(stored[k][0], std::to_string(k));
    EXPECT_EQ(stored[k][1], rows[k].bytes.value_or("<null>"));
    EXPECT_EQ(stored[k][2], rows[k].chars.value_or("<null>"));
  }
}

TEST_F(BulkCopyTest, AMarkedValueIsTheMarkerThenTheValueAsItWasWhenSet) {
  connection->ExecSQL("create table marked (id int, t nvarchar(max), b varbinary(max))");
  struct Row {
    std::optional<std::string> text;  // UTF-8, none for NULL
    std::optional<std::string> bytes;
  };
  std::string longText;
  for (int i = 0; i < 20000; ++i) longText += i % 2 == 0 ? "\xE6\xBC\xA2" : "a\xF0\x9F\x98\x80";
  const std::vector<Row> rows = {
      {std::string("\xC3\x9Cn\xC3\xAF \xF0\x9F\x98\x80 '\""), std::string("\x00\xff\x01", 3)},
      {std::string(), std::string()},  // empty: the marker alone, not NULL
      {std::nullopt, std::nullopt},
      {longText, Pattern(200000, 4)},
      {std::string("z"), std::nullopt},
      {std::nullopt, Pattern(3, 5)},
  };
  {
    auto copy = connection->BeginBulkCopy("marked", {Column::Integer, Column::Text, Column::Bytes});
    std::string text, bytes;
    for (size_t k = 0; k < rows.size(); ++k) {
      copy->SetInteger(0, static_cast<int64_t>(k));
      if (rows[k].text) {
        text = *rows[k].text;
        copy->SetMarked(1, '\x01', text);
      } else {
        copy->SetNull(1);
      }
      if (rows[k].bytes) {
        bytes = *rows[k].bytes;
        copy->SetMarked(2, '\x01', bytes);
      } else {
        copy->SetNull(2);
      }
      // The copy has the value once set: changing the caller's buffer before the row goes
      // changes nothing.
      text.assign(text.size(), 'q');
      bytes.assign(bytes.size(), 'q');
      copy->Send();
    }
    EXPECT_EQ(copy->Done(), static_cast<int64_t>(rows.size()));
  }
  // The texts as stored, in UTF-16: exactly what the server holds, with no conversion on the way back.
  const Rows stored = QueryRows(*connection, "select id, convert(varbinary(max), t), b from marked order by id");
  ASSERT_EQ(stored.size(), rows.size());
  auto marked = [](const std::optional<std::string>& value) { return value ? "\x01" + *value : std::string("<null>"); };
  auto utf16 = [&](const std::optional<std::string>& value) {
    if (!value) return std::string("<null>");
    std::string units;
    AppendEncodedText(units, marked(value), TextEncoding::Utf16LE);
    return units;
  };
  for (size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE("row " + std::to_string(k));
    EXPECT_EQ(stored[k][1], utf16(rows[k].text));
    EXPECT_EQ(stored[k][2], marked(rows[k].bytes));
  }
}

}  // namespace
}  // namespace quarrow::test
