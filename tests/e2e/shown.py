"""What the editor's window shows over its frame: the frame pixels whose
colour on the screen is not the one the frame's colour has everywhere else
(the message line, the help), read against a screenshot or ExpectedFrame."""

from screen import SCREEN_H, SCREEN_W


def window_rows(data, scale):
    """The window's bytes (ed.screen().read(), 32 bits a pixel) as rows of
    (r, g, b), one a frame pixel: the top-left pixel of its block."""
    line = 4 * SCREEN_W * scale
    rows = []
    for y in range(SCREEN_H):
        row = data[y * scale * line:(y * scale + 1) * line]
        step = 4 * scale
        rows.append(list(zip(row[2::step], row[1::step], row[0::step])))
    return rows


def _frame_rows(frame):
    return frame.rows() if hasattr(frame, "rows") else [
        [frame.pixel(x, y) for x in range(SCREEN_W)] for y in range(SCREEN_H)]


def colours_shown(data, scale, frame):
    """{frame colour: the colour the window shows most often for it}: how the
    server shows each colour of `frame`, read from the window's bytes."""
    shown = window_rows(data, scale)
    want = _frame_rows(frame)
    counts = {}
    for y in range(SCREEN_H):
        for f, s in zip(want[y], shown[y]):
            c = counts.setdefault(f, {})
            c[s] = c.get(s, 0) + 1
    return {f: max(c, key=c.get) for f, c in counts.items()}


def over_the_frame(data, scale, frame, shown_as=None):
    """{(x, y): shown colour} of the frame pixels the window shows otherwise
    than `frame` (a Bmp, or anything with pixel(x, y)) would be shown. The
    server converts colours its own way, so each colour of the frame is held
    to the colour the window shows most often for it: what lies over the
    frame must cover less than half of any colour's pixels (the message
    line does; the help, over most of the level area's background, does
    not: compare the window before and after it instead). shown_as: that
    mapping, colours_shown of another read of the window, for what lies over
    much of a colour (the selection's outline over the cursor's marker)."""
    shown = window_rows(data, scale)
    want = _frame_rows(frame)
    if shown_as is None:
        shown_as = colours_shown(data, scale, frame)
    return {(x, y): s for y in range(SCREEN_H) for x, (f, s) in enumerate(zip(want[y], shown[y]))
            if s != shown_as.get(f)}
