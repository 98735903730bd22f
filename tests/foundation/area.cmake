set(AREA_LAYER foundation)
