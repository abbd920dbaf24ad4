# Sourced by the scripts that drive the real program and by the start-up
# benchmark: where the main window's controls are, as the centre of each in
# the design's pixels of the client area, and that area's height (the menu
# bar stands above it). The one place these scripts take them from.
CLIENT_HEIGHT=111
AT_COMBOBOX1=(182 18)
AT_COMBOBOX2=(182 42)
AT_COMBOBOX3=(182 66)
AT_BTNCOPY=(313 19)
AT_BTNADD=(313 67)
AT_BTNEXIT=(357 95)
