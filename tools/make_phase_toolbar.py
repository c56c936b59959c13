#!/usr/bin/env python3
"""Draws the phase displacement frame's toolbar: src/res/toolbar535.bmp (background colour,
parameter list), 16 x 15 each, light grey transparent. Run from the repository's root after changing
a picture; the file is kept in the tree.
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("text_toolbar", os.path.join(HERE, "make_text_toolbar.py"))
tt = importlib.util.module_from_spec(spec)
spec.loader.exec_module(tt)

SHAPES = [tt.SHAPES[0], tt.SHAPES[10]]
tt.write_bmp("src/res/toolbar535.bmp", tt.W * len(SHAPES), tt.H,
             lambda x, y: SHAPES[x // tt.W](x % tt.W, y) or tt.GREY)
