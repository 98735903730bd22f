# The include rules of the tree, checked on the sources themselves: no library layer.
set(AREA_LAYER "")
