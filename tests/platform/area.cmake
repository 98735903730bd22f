set(AREA_LAYER platform)
