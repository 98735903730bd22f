set(AREA_LAYER navdb)
