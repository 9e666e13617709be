/*
 * Normalises a typed phrase to its stored form, measures it like the compose counter and records
 * why it would be refused.
 */
#include "sending/phrase_text.h"

#include "app/utils.h"
#include "sending/message_text.h"

namespace smevo {

PhraseText CheckPhraseText(std::string_view typed) {
  PhraseText p;
  p.text = ToCrLf(TrimBlanks(typed));
  p.length = MessageLength(p.text);
  if (p.text.empty())
    p.refusal = kPhraseEmptyText;
  else if (p.length > kPhraseMaxLength)
    p.refusal = kPhraseTooLongText;
  return p;
}

} // namespace smevo
