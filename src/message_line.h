// The message line on the screen: the message module's text in the editor's
// font on a dark band over the bottom left of the level area, an overlay part
// painted at the screen's scale and never drawn into DBUF.
#ifndef QUORLED_MESSAGE_LINE_H
#define QUORLED_MESSAGE_LINE_H

// Shows message_text() over the picture, or takes the line away when it is
// "": call when message_tick says the text changed.
void update_message_line(void);

// The text as the line shows it, in a buffer the next call overwrites: a
// text wider than the frame keeps its start and its end (a failure's reason)
// around "...".
const char *message_line_text(const char *text);

#endif
