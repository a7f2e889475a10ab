import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { printEndpointSettings } from "../service/endpoints";
import { App } from "./App";
import "../styles.css";

printEndpointSettings();

const container = document.getElementById("root");
if (!container) throw new Error("The page has no #root element to render the interface into.");
createRoot(container).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
