# Sphinx configuration of the documentation site: Markdown pages (MyST), the furo theme, Graphviz
# pictures rendered at build time, and the checks of docs/_ext that keep the pages true to the code.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "_ext"))

project = "Quorl Python"
author = "Quorl Developers"
copyright = "Quorl Developers"
extensions = ["myst_parser", "sphinx.ext.graphviz", "quorl_docs"]
source_suffix = {".md": "markdown"}
root_doc = "index"
exclude_patterns = ["samples", "tools", "_ext", "diagrams"]
myst_enable_extensions = ["colon_fence", "deflist"]
myst_heading_anchors = 3
html_theme = "furo"
html_title = "Quorl Python"
html_static_path = ["_static"]
html_css_files = ["quorl.css"]
# The address the runtime's messages point at (the pickling refusal names a page of it).
html_baseurl = "https://quorl.example/python/"
html_show_sourcelink = False
graphviz_output_format = "svg"
pygments_style = "friendly"
highlight_language = "cpp"
