// The block types as text, one character for each cell: quorlmap's text
// form and the editor's clipboard write and read the same characters.
#ifndef QUORLED_BLOCK_TEXT_H
#define QUORLED_BLOCK_TEXT_H

// U+00B7, the text of a cell that holds no block type. It reads back as 10,
// the value a short line's line feed leaves, which a save drops like any.
#define TEXT_NO_BLOCK "\xC2\xB7"
#define TEXT_NO_BLOCK_VALUE 10

// The most bytes a cell's character takes in UTF-8.
#define BLOCK_TEXT_MAX 3

// UTF-8 of the cell's character: a space, full block, dark, medium and light
// shade, '#' or '@' for the types 0..6 (the map file's code page 437
// characters), TEXT_NO_BLOCK for any other value.
const char *block_text(signed char cell);

// The value of the character at p, n bytes of UTF-8: 0..6 for a block type's
// character or its digit (so a level can be typed on any keyboard),
// TEXT_NO_BLOCK_VALUE for TEXT_NO_BLOCK, -1 for any other character.
int block_of_text(const char *p, int n);

#endif
