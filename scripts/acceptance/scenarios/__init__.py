"""The acceptance scenarios, by area of the program: what a user does with it, step by step.

A scenario is a function of a fresh Session (harness.py) in the module of its area; it starts the
program itself, and each of its steps is a `with step(s, "...")` block: when one fails, the runner
reports the step, the reason and the screenshot taken then. The steps that scenarios share live in
steps.py, which every area module takes whole (`from .steps import *`), so a scenario's function moves
from one module to another as it stands.

To add a scenario:
  1. write `def my_scenario(s):` with a docstring (its first line is printed) in the area's module
     (desktop, files, operators, conversions, profile_studies, surface_studies, tools, instruments),
     or in a new module that starts like the others;
  2. register it below: `("my_scenario", my_scenario)` in SCENARIOS, where it belongs in the order.
It runs alone with `scripts/acceptance/run.sh my_scenario`. Each scenario runs on an X server, window
manager and folders of its own, side by side with others: it may not rely on one that ran before it.
A scenario that writes where others read (beside the program) goes into ALONE as well, and runs
while no other one does.
"""

from .conversions import (combine_dialogs, disc_dialogs, resample_mirror_extract, series_addition,
                          series_conversions, series_extraction)
from .desktop import (about, exit_, frame_clipboard, menus, page_view, pages_as_images, shortcuts, status_bar,
                      translations, welcome)
from .files import (absolute_axes, bank_window, docked_explorer, documents, fusion_and_parameters, import_export,
                    printing, studiables, users_day, users_day_files,
                    users_day_printing)
from .files import templates
from .operators import (binarization, binary_and_filters, cleaning_operators, filters_and_axes, flatness,
                        form_and_filters, more_operators, operator_strip, operator_summary, operators,
                        palette_history_buttons, retouch,
                        segmentation_dialogs, spectrum_rotation_dialogs, zoom)
from .profile_studies import (bearing_studies, contour_analysis, motifs_and_envelopes, profile_distance,
                              profile_studies, rk_chart_critical, series_of_profiles, step_height)
from .surface_studies import (abbott_and_distance, grain_studies, hole_studies, hosted_studies, level_studies,
                              peak_count, watershed_studies)
from .instruments import (instrument_morvatic, instrument_g2400, instrument_kv7, instrument_kv7_calibration,
                          instrument_quantrel, instrument_gauge)
from .tools import addons, command_files, debug_tools, surface_inspector, wafer_import
from .bars import bar_dragging
from .instrument_kv6 import instrument_kv6
from .instrument_faults import (instrument_download_cut, instrument_faults, instrument_floods_and_streams,
                               instrument_stale_and_forged, instrument_talk_without_end, instrument_wait_cut_block)
from .instruments_prf_s4p import instrument_prf_s4p
from .desktop import opengl_driver
from .opengl import opengl_frame, opengl_frame_commands, opengl_frame_on_disc, opengl_frame_print
from .desktop import preferences
from .desktop import palettes
from .desktop import screen_mode
from .desktop import mini_macros
from .profile_studies import text_frames
from .profile_studies import frame_popups
from .profile_studies import parameter_tables
from .profile_studies import short_profile_rsm
from .profile_studies import tolerance_limits
from .profile_studies import generated_texts
from .profile_studies import identity_and_comment
from .profile_studies import scale_position_password
from .profile_studies import arrows_circles_pictures
from .surface_studies import statistics_charts
from .surface_studies import spectra
from .surface_studies import texture_studies
from .surface_studies import fractal_and_wrinkles
from .surface_studies import image_frames
from .surface_studies import surface_step_height
from .surface_studies import text_tables
from .surface_studies import wafer_stress
from .surface_studies import axonometric_frames
from .statistics import population_regenerate
from .whole_day import whole_day
from .day_rows import day_folders, day_pages
from .day_rows_three import (contour_of_levelled, export_across_reopen, form_removal_current, language_french,
                              parameter_list_copy_all, print_two_scenes, spectrum_cursor_and_delete)
from .day_rows_four import (day_four_repeated, meshed_flat_without_moire, profile_spectrum_names, bank_on_working_result, cutoff_past_the_filter_remarked, form_removal_says_why_not,
                            language_untranslated_kept,
                            page_keys_without_a_click, rotation_aligned_on_a_tilted_surface, statistics_of_two_tables,
                            tables_keep_the_page, template_asks_to_save)
from .display_rows import (isotropy_readings, opengl_continuous_colours, opengl_turn_and_back, preferences_tabs,
                           readouts_before_a_click, step_and_wrinkle_frames, studies_menu_once)

SCENARIOS = [("welcome", welcome), ("menus", menus), ("documents", documents), ("templates", templates),
             ("shortcuts", shortcuts),
             ("printing", printing), ("page_view", page_view), ("about", about), ("translations", translations),
             ("studiables", studiables), ("operators", operators),
             ("binary_and_filters", binary_and_filters), ("cleaning_operators", cleaning_operators),
             ("binarization", binarization), ("more_operators", more_operators), ("status_bar", status_bar),
             ("zoom", zoom),
             ("step_height", step_height),
             ("tolerance_limits", tolerance_limits),
             ("form_and_filters", form_and_filters),
             ("resample_mirror_extract", resample_mirror_extract),
             ("series_conversions", series_conversions), ("series_addition", series_addition),
             ("disc_dialogs", disc_dialogs),
             ("filters_and_axes", filters_and_axes),
             ("retouch", retouch),
             ("segmentation_dialogs", segmentation_dialogs),
             ("spectrum_rotation_dialogs", spectrum_rotation_dialogs),
             ("abbott_and_distance", abbott_and_distance),
             ("combine_dialogs", combine_dialogs),
             ("import_export", import_export),
             ("frame_clipboard", frame_clipboard),
             ("bearing_studies", bearing_studies),
             ("profile_distance", profile_distance),
             ("level_studies", level_studies),
             ("rk_chart_critical", rk_chart_critical),
             ("profile_studies", profile_studies),
             ("motifs_and_envelopes", motifs_and_envelopes),
             ("frame_popups", frame_popups),
             ("series_of_profiles", series_of_profiles),
             ("parameter_tables", parameter_tables),
             ("short_profile_rsm", short_profile_rsm),
             ("scale_position_password", scale_position_password),
             ("flatness", flatness),
             ("hosted_studies", hosted_studies),
             ("contour_analysis", contour_analysis),
             ("pages_as_images", pages_as_images),
             ("grain_studies", grain_studies),
             ("text_tables", text_tables),
             ("hole_studies", hole_studies),
             ("series_extraction", series_extraction),
             ("debug_tools", debug_tools),
             ("surface_inspector", surface_inspector),
             ("addons", addons),
             ("watershed_studies", watershed_studies),
             ("peak_count", peak_count),
             ("spectra", spectra),
             ("texture_studies", texture_studies),
             ("fractal_and_wrinkles", fractal_and_wrinkles),
             ("bank_window", bank_window),
             ("fusion_and_parameters", fusion_and_parameters),
             ("operator_strip", operator_strip),
             ("operator_summary", operator_summary),
             ("palette_history_buttons", palette_history_buttons),
             ("docked_explorer", docked_explorer),
             ("bar_dragging", bar_dragging),
             ("command_files", command_files),
             ("wafer_import", wafer_import),
             ("absolute_axes", absolute_axes),
             ("users_day_files", users_day_files),
             ("users_day_printing", users_day_printing),
             ("opengl_driver", opengl_driver),
             ("opengl_frame", opengl_frame),
             ("opengl_frame_commands", opengl_frame_commands),
             ("opengl_frame_on_disc", opengl_frame_on_disc),
             ("opengl_frame_print", opengl_frame_print),
             ("preferences", preferences),
             ("palettes", palettes),
             ("instrument_morvatic", instrument_morvatic),
             ("instrument_g2400", instrument_g2400),
             ("instrument_kv7", instrument_kv7),
             ("instrument_kv7_calibration", instrument_kv7_calibration),
             ("instrument_kv6", instrument_kv6),
             ("instrument_gauge", instrument_gauge),
             ("instrument_faults", instrument_faults),
             ("instrument_stale_and_forged", instrument_stale_and_forged),
             ("instrument_floods_and_streams", instrument_floods_and_streams),
             ("instrument_talk_without_end", instrument_talk_without_end),
             ("instrument_wait_cut_block", instrument_wait_cut_block),
             ("instrument_download_cut", instrument_download_cut),
             ("instrument_prf_s4p", instrument_prf_s4p),
             ("instrument_quantrel", instrument_quantrel),
             ("text_frames", text_frames),
             ("generated_texts", generated_texts),
             ("identity_and_comment", identity_and_comment),
             ("arrows_circles_pictures", arrows_circles_pictures),
             ("users_day", users_day),
             ("statistics_charts", statistics_charts),
             ("image_frames", image_frames),
             ("axonometric_frames", axonometric_frames),
             ("wafer_stress", wafer_stress),
             ("population_regenerate", population_regenerate),
             ("screen_mode", screen_mode),
             ("mini_macros", mini_macros),
             ("surface_step_height", surface_step_height),
             ("whole_day", whole_day),
             ("day_pages", day_pages),
             ("day_folders", day_folders),
             ("studies_menu_once", studies_menu_once),
             ("opengl_continuous_colours", opengl_continuous_colours),
             ("preferences_tabs", preferences_tabs),
             ("step_and_wrinkle_frames", step_and_wrinkle_frames),
             ("isotropy_readings", isotropy_readings),
             ("readouts_before_a_click", readouts_before_a_click),
             ("opengl_turn_and_back", opengl_turn_and_back),
             ("form_removal_current", form_removal_current),
             ("spectrum_cursor_and_delete", spectrum_cursor_and_delete),
             ("parameter_list_copy_all", parameter_list_copy_all),
             ("export_across_reopen", export_across_reopen),
             ("language_french", language_french),
             ("print_two_scenes", print_two_scenes),
             ("contour_of_levelled", contour_of_levelled),
             ("template_asks_to_save", template_asks_to_save),
             ("bank_on_working_result", bank_on_working_result),
             ("language_untranslated_kept", language_untranslated_kept),
             ("tables_keep_the_page", tables_keep_the_page), ("statistics_of_two_tables", statistics_of_two_tables),
             ("cutoff_past_the_filter_remarked", cutoff_past_the_filter_remarked),
             ("form_removal_says_why_not", form_removal_says_why_not),
             ("page_keys_without_a_click", page_keys_without_a_click),
             ("meshed_flat_without_moire", meshed_flat_without_moire),
             ("profile_spectrum_names", profile_spectrum_names),
             ("rotation_aligned_on_a_tilted_surface", rotation_aligned_on_a_tilted_surface),
             ("day_four_repeated", day_four_repeated),
             ("exit", exit_)]

# Scenarios that run while no other one does: the add-on definitions they write beside the program
# would show in the menus of every program started meanwhile.
ALONE = {"addons", "mini_macros", "wafer_import"}
