#pragma once
// Colours SQL in an editor: keywords, quoted texts and names, comments (line and block), numbers.
// Knows the words of SQLite and of T-SQL alike, since one editor serves either side.
#include <QtGui/QSyntaxHighlighter>
#include <QtGui/QTextCharFormat>

namespace quarrow::ui {

class TSqlHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  explicit TSqlHighlighter(QTextDocument* document);

  // The format given to each kind of token (tests look at what a block got).
  const QTextCharFormat& KeywordFormat() const { return keyword_; }
  const QTextCharFormat& StringFormat() const { return string_; }
  const QTextCharFormat& CommentFormat() const { return comment_; }
  const QTextCharFormat& NumberFormat() const { return number_; }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  QTextCharFormat keyword_;
  QTextCharFormat string_;
  QTextCharFormat comment_;
  QTextCharFormat number_;
};

}  // namespace quarrow::ui
