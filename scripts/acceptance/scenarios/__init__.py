"""The acceptance scenarios, by area of the program."""

from .steps import SCENARIOS  # noqa: F401
