/** The figures page: the runner calls window.renderingFigures() once the page has loaded. */
import { renderingFigures } from "./scenario";

declare global {
  interface Window {
    renderingFigures?: () => string[];
  }
}

window.renderingFigures = renderingFigures;
